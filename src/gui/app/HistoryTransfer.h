#pragma once
// 文件 → 导出历史记录… and 导入历史记录…: the history, or its ticked entries, written to a CSV
// or JSON file the user picks, and such a file brought into the history. The formats, the
// merge rules and every text are core's (core/history/transfer, HistoryMerge.h); this asks
// for the file, reads or writes it, calls the store and shows the outcome. An import is one
// change of the store, which rebuilds the list once.

#include <QObject>
#include <filesystem>

namespace tamsel::history {
class HistoryStore;
}
namespace tamsel::platform {
class FileDialogs;
class MessageBoxes;
}  // namespace tamsel::platform

namespace tamsel::gui {

class HistoryListController;

class HistoryTransfer final : public QObject {
    Q_OBJECT
  public:
    HistoryTransfer(history::HistoryStore& store, HistoryListController& list,
                    platform::FileDialogs& dialogs, platform::MessageBoxes& boxes, QObject* parent);

    // 文件 → 导出历史记录…
    void Export();
    // 文件 → 导入历史记录…
    void Import();

  private:
    history::HistoryStore& store_;
    HistoryListController& list_;
    platform::FileDialogs& dialogs_;
    platform::MessageBoxes& boxes_;
    // Where the last file was chosen; the next dialog opens there.
    std::filesystem::path folder_;
};

}  // namespace tamsel::gui
