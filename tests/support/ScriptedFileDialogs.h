#pragma once
// A file-dialog service for tests: records every request and answers from a script given in
// advance (a cancel when the script is used up).

#include <deque>
#include <optional>
#include <vector>

#include "core/platform/FileDialogs.h"

namespace tamsel::test {

class ScriptedFileDialogs final : public platform::FileDialogs {
  public:
    void AnswerNext(std::filesystem::path path, std::size_t filter = 0) {
        answers_.push_back(platform::FileDialogAnswer{std::move(path), filter});
    }
    void CancelNext() { answers_.push_back(std::nullopt); }

    std::optional<platform::FileDialogAnswer> Ask(
        const platform::FileDialogRequest& request) override {
        asked.push_back(request);
        if (answers_.empty()) {
            return std::nullopt;
        }
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::vector<platform::FileDialogRequest> asked;

  private:
    std::deque<std::optional<platform::FileDialogAnswer>> answers_;
};

}  // namespace tamsel::test
