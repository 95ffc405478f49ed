#pragma once
// Message boxes, as core asks for them. The gui shows them application-modal; tests answer
// them in advance. Texts are GBK.

#include <string>

namespace tamsel::platform {

// The pressed button, numbered as the program has always reported it.
enum class MessageResult : int {
    Ok = 0,
    Cancel = 1,
    Abort = 2,
    Retry = 3,
    Ignore = 4,
    Yes = 5,
    No = 6
};

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Information, Question, Warning, Error };

// "信息：", the title of a message box when the caller gives none.
inline constexpr const char* kDefaultMessageTitle = "\xD0\xC5\xCF\xA2\xA3\xBA";

struct Message {
    std::string text;
    std::string title = kDefaultMessageTitle;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual MessageResult Show(const Message& message) = 0;
};

}  // namespace tamsel::platform
