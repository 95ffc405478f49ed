#pragma once
// A message-box service for tests: records every message and answers from a script given in
// advance (OK when the script is used up).

#include <deque>
#include <vector>

#include "core/platform/MessageBoxes.h"

namespace tamsel::test {

class ScriptedMessageBoxes final : public platform::MessageBoxes {
  public:
    void AnswerNext(platform::MessageResult answer) { answers_.push_back(answer); }

    platform::MessageResult Show(const platform::Message& message) override {
        shown.push_back(message);
        if (answers_.empty()) {
            return platform::MessageResult::Ok;
        }
        const auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::vector<platform::Message> shown;

  private:
    std::deque<platform::MessageResult> answers_;
};

}  // namespace tamsel::test
