#pragma once
// The main window's fixed message texts, as GBK bytes for the message-box service.

namespace tamsel::gui::texts {

// "您确定要退出？"
inline constexpr const char* kConfirmExitText =
    "\xC4\xFA\xC8\xB7\xB6\xA8\xD2\xAA\xCD\xCB\xB3\xF6\xA3\xBF";
// "询问"
inline constexpr const char* kConfirmExitTitle = "\xD1\xAF\xCE\xCA";
// "正在开发新功能,精彩在后哦~~"
inline constexpr const char* kAdvancedSettingsText =
    "\xD5\xFD\xD4\xDA\xBF\xAA\xB7\xA2\xD0\xC2\xB9\xA6\xC4\xDC,\xBE\xAB\xB2\xCA\xD4\xDA\xBA\xF3\xC5"
    "\xB6~~";
// "点击这里给我发消息", the site part of the chat link
inline constexpr const char* kChatSiteText =
    "\xB5\xE3\xBB\xF7\xD5\xE2\xC0\xEF\xB8\xF8\xCE\xD2\xB7\xA2\xCF\xFB\xCF\xA2";
// "测试版", after the version in the About window
inline constexpr const char* kTestReleaseSuffix = "\xB2\xE2\xCA\xD4\xB0\xE6";

}  // namespace tamsel::gui::texts
