/*
 * Builds the GBK warning texts for history-store failures and shows them. HistoryNotSavedText
 * joins a fixed sentence with the folder and, when the status names a file, a line with the failed
 * step's label and that file. HistoryFailureMessage turns a failed Status into a warning message
 * and TellHistoryFailure shows it. TellSetAsideJournals registers a handler on the store that
 * builds a warning for each set-aside journal and hands the showing of it to the caller's toUi
 * function.
 */
#include "gui/history/HistoryFailure.h"

#include "core/history/store/HistoryStore.h"
#include "core/text/CodePage.h"

namespace tamsel::gui {
namespace {

// "历史记录保存失败，请检查程序目录是否可写、磁盘是否已满："
constexpr std::string_view kHistoryNotSaved =
    "\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC"
    "\xB2\xE9\xB3\xCC\xD0\xF2\xC4\xBF\xC2\xBC\xCA\xC7\xB7\xF1\xBF\xC9\xD0\xB4\xA1\xA2\xB4\xC5"
    "\xC5\xCC\xCA\xC7\xB7\xF1\xD2\xD1\xC2\xFA\xA3\xBA";

// "发现一份未完成修改的历史记录日志，但它不属于现在的历史文件（可能是从备份恢复了文件），因此没有使用
// 它，历史记录保持原样。该日志已另存为："
constexpr std::string_view kJournalSetAside =
    "\xB7\xA2\xCF\xD6\xD2\xBB\xB7\xDD\xCE\xB4\xCD\xEA\xB3\xC9\xD0\xDE\xB8\xC4\xB5\xC4\xC0\xFA"
    "\xCA\xB7\xBC\xC7\xC2\xBC\xC8\xD5\xD6\xBE\xA3\xAC\xB5\xAB\xCB\xFC\xB2\xBB\xCA\xF4\xD3\xDA"
    "\xCF\xD6\xD4\xDA\xB5\xC4\xC0\xFA\xCA\xB7\xCE\xC4\xBC\xFE\xA3\xA8\xBF\xC9\xC4\xDC\xCA\xC7"
    "\xB4\xD3\xB1\xB8\xB7\xDD\xBB\xD6\xB8\xB4\xC1\xCB\xCE\xC4\xBC\xFE\xA3\xA9\xA3\xAC\xD2\xF2"
    "\xB4\xCB\xC3\xBB\xD3\xD0\xCA\xB9\xD3\xC3\xCB\xFC\xA3\xAC\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC"
    "\xB1\xA3\xB3\xD6\xD4\xAD\xD1\xF9\xA1\xA3\xB8\xC3\xC8\xD5\xD6\xBE\xD2\xD1\xC1\xED\xB4\xE6"
    "\xCE\xAA\xA3\xBA";

// What could not be done to the file, before its path.
std::string_view StepLabel(history::FileStep step) {
    using history::FileStep;
    // Each step has its own label; None, Write and any value not listed fall through to the write
    // label after the switch.
    switch (step) {
        case FileStep::Create:
            return "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法创建文件：
        case FileStep::Open:
            return "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法打开文件：
        case FileStep::Read:
            return "\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法读取文件：
        case FileStep::Remove:
            return "\xCE\xDE\xB7\xA8\xC9\xBE\xB3\xFD\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法删除文件：
        case FileStep::Lock:
            // 文件正被其他程序占用：
            return "\xCE\xC4\xBC\xFE\xD5\xFD\xB1\xBB\xC6\xE4\xCB\xFB\xB3\xCC\xD0\xF2\xD5\xBC"
                   "\xD3\xC3\xA3\xBA";
        case FileStep::None:
        case FileStep::Write:
            break;
    }
    return "\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE\xA3\xBA";  // 无法写入文件：
}

}  // namespace

// Example: folder /srv/app gives the fixed sentence, a newline, then /srv/app converted from UTF-8
// to GBK.
text::Text HistoryNotSavedText(const std::filesystem::path& folder) {
    // Paths are UTF-8 bytes here; a character GBK lacks shows as "?".
    return text::Text(kHistoryNotSaved) + "\n" + text::Utf8ToGbk(folder.string());
}

text::Text HistoryNotSavedText(const std::filesystem::path& folder,
                               const history::Status& failure) {
    text::Text out = HistoryNotSavedText(folder);
    // A status without a file keeps only the folder text; otherwise a third line holds the step
    // label directly followed by the file's path.
    if (!failure.file.empty()) {
        out += "\n" + text::Text(StepLabel(failure.step)) + text::Utf8ToGbk(failure.file.string());
    }
    return out;
}

std::optional<platform::Message> HistoryFailureMessage(const history::HistoryStore& store,
                                                       const history::Status& status) {
    // A successful status yields no message.
    if (status.ok()) {
        return std::nullopt;
    }
    platform::Message message;
    // The folder named is the parent folder of the store's table file.
    message.text = HistoryNotSavedText(store.TablePath().parent_path(), status);
    message.icon = platform::MessageIcon::Warning;
    return message;
}

bool TellHistoryFailure(platform::MessageBoxes& boxes, const history::HistoryStore& store,
                        const history::Status& status) {
    const std::optional<platform::Message> message = HistoryFailureMessage(store, status);
    if (!message) {
        // The result tells the caller whether a box was shown.
        return false;
    }
    boxes.Show(*message);
    return true;
}

}  // namespace tamsel::gui

namespace tamsel::gui {

platform::Message JournalSetAsideMessage(const history::SetAsideJournal& journal) {
    platform::Message message;
    // The kept path of the journal follows the fixed sentence on its own line.
    message.text = text::Text(kJournalSetAside) + "\n" + text::Utf8ToGbk(journal.kept.string());
    message.icon = platform::MessageIcon::Warning;
    return message;
}

void TellSetAsideJournals(history::HistoryStore& store, platform::MessageBoxes& boxes,
                          std::function<void(std::function<void()>)> toUi) {
    // The boxes are captured by reference and must outlive the store's handler; toUi is moved into
    // it.
    store.SetSetAsideHandler(
        [&boxes, toUi = std::move(toUi)](const history::SetAsideJournal& journal) {
            // The message is built at once, while the journal reference is valid, and copied into
            // the closure, so the later call through toUi does not depend on the journal.
            toUi([&boxes, message = JournalSetAsideMessage(journal)] { boxes.Show(message); });
        });
}

}  // namespace tamsel::gui
