#pragma once
// Telling the user that the history could not be written. Date.edb and Date.edt may be
// impossible to create or write (a read-only program folder, a full disk, a lock held too
// long by another copy of the program); every store operation that changes the history then
// reports a failed status, and the user hears of it with the folder and the file named (the
// one that could not be created, written, removed or locked, which may be the journal beside
// the pair), instead of seeing the window carry on as if it had worked. Used by adding a
// number, saving a remark, deleting, the query and the reset before an update.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/history/recordfile/RecordFileError.h"
#include "core/history/recordfile/RecordFileJournal.h"
#include "core/platform/MessageBoxes.h"
#include "core/text/GbkText.h"

namespace tamsel::history {
class HistoryStore;
}

namespace tamsel::gui {

// "历史记录保存失败，请检查程序目录是否可写、磁盘是否已满：", then a line with the folder.
text::Text HistoryNotSavedText(const std::filesystem::path& folder);
// The same, then, when `failure` names the file it happened on, a line saying what could not
// be done to which file: "无法写入文件：" and the file's path (or 无法创建, 无法删除, 无法打开,
// 无法读取, or "文件正被其他程序占用：" for a lock another program held too long).
text::Text HistoryNotSavedText(const std::filesystem::path& folder, const history::Status& failure);

// The message for a failed operation on `store` (warning icon, OK), or none when `status`
// is a success.
std::optional<platform::Message> HistoryFailureMessage(const history::HistoryStore& store,
                                                       const history::Status& status);

// Shows HistoryFailureMessage when there is one; true when it did.
bool TellHistoryFailure(platform::MessageBoxes& boxes, const history::HistoryStore& store,
                        const history::Status& status);

// The message for a journal the store found beside the history files but not written for
// them (a pair restored from a backup after a crash), which it set aside unapplied: the
// history stays as the files hold it, and the journal is kept under the name shown
// ("发现一份未完成修改的历史记录日志，……该日志已另存为：", then a line with its path).
// Warning icon, OK.
platform::Message JournalSetAsideMessage(const history::SetAsideJournal& journal);

// Shows JournalSetAsideMessage for every journal `store` sets aside from now on. The store may
// find one on any thread; `toUi` runs the showing on the user-interface thread. The caller
// clears the store's handler (SetSetAsideHandler({})) before `boxes` or `toUi` go.
void TellSetAsideJournals(history::HistoryStore& store, platform::MessageBoxes& boxes,
                          std::function<void(std::function<void()>)> toUi);

}  // namespace tamsel::gui
