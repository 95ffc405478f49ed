#pragma once
// The update check that runs once per start on a worker: the running version against item 1
// of the remote configuration, the warning, the history reset and the Update window.
//
// The flow is plain: every step that touches a window or a file is a callback, so the gui
// can run the boxes on the user-interface thread while this waits, and tests can script them.

#include <functional>
#include <optional>
#include <string_view>

#include "core/platform/MessageBoxes.h"
#include "core/text/GbkText.h"

namespace tamsel::settings {

// "更新警告"
inline constexpr std::string_view kUpdateWarningTitle = "\xB8\xFC\xD0\xC2\xBE\xAF\xB8\xE6";

// The running version: the text after the last "V" of the main window's title (GBK), empty
// without one. "Tamsel快递查询小助手 V1.2" gives 1.2.
text::Text CurrentVersionOf(std::string_view title);

// Versions have no order: any byte difference, older or newer, is an update.
inline bool NeedsUpdate(std::string_view currentVersion, std::string_view latestVersion) {
    return currentVersion != latestVersion;
}

// "注意：由于增加备注功能，本次更新将会覆盖原有数据库，请您谨慎操作！如有疑问联系邮箱：[" +
// contact e-mail + "]", titled "更新警告", with Yes and No.
platform::Message UpdateWarning(std::string_view contactEmail);

// "发现新版本[V" + latest + "]是否立即更新？", the question of the Update window.
text::Text UpdateQuestion(std::string_view latestVersion);

// How this copy is updated: by the updater it carries, written next to the program (a copy that
// keeps its files in its own folder), or by the system's package manager (an installed copy,
// whose folder the program never writes).
enum class UpdateRoute { Updater, PackageManager };

// The update warning of an installed copy: "发现新版本[V" + latest + "]。本程序由系统的软件包管理器
// 安装，请通过软件包管理器更新；您的历史记录保持不变。", titled "更新警告", with OK only.
platform::Message PackagedUpdateWarning(std::string_view latestVersion);

// What the flow asks of its surroundings. A step that answers nothing (the window went away
// while it waited) abandons the flow without ending the program.
struct UpdateSteps {
    std::function<std::optional<platform::MessageResult>(const platform::Message&)> ask;
    // Replaces the history by empty files, keeping the old pair as backups.
    std::function<void()> resetHistory;
    // Shows the Update window modally: true for 确定(Y), false for 取消(N) or closing it.
    std::function<std::optional<bool>(const text::Text& question)> confirmUpdate;
    // Writes the updater next to the program and starts it; failures are not reported.
    std::function<void()> startUpdater;
    std::function<void(int exitCode)> endProgram;
};

enum class UpdateOutcome {
    UpToDate,        // nothing asked, the program goes on
    Declined,        // No to the warning: ended with code 0
    Cancelled,       // 取消(N) in the Update window: ended with code 0
    UpdaterStarted,  // 确定(Y): the updater written and started, ended with code 0
    Abandoned,       // a step went unanswered; the program goes on as the window decides
    LeftToPackages,  // an installed copy: told to update through the package manager, the
                     // history untouched, no updater; the program goes on
};

// On the Updater route: the warning, and on Yes the history reset and the Update window. On the
// PackageManager route only the installed copy's warning: nothing is reset or written.
UpdateOutcome UpdateCheck(std::string_view currentVersion, std::string_view latestVersion,
                          std::string_view contactEmail, const UpdateSteps& steps,
                          UpdateRoute route = UpdateRoute::Updater);

}  // namespace tamsel::settings
