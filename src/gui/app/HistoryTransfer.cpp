/*
 * Runs the history export and import. Each asks the user for a file through the dialogs and
 * remembers its folder, so the next dialog opens there. Export takes the ticked numbers first. It
 * then has the store read the records and writes the chosen ones to the file in the store's
 * callback. Import reads and parses the whole file here before handing the records to the store in
 * one call. Each outcome is shown in a message box.
 */
#include "gui/app/HistoryTransfer.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <fstream>

#include "core/history/store/HistoryStore.h"
#include "core/history/transfer/TransferDialogs.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/FileDialogs.h"
#include "gui/app/HistoryListController.h"

namespace tamsel::gui {
namespace {

// The whole file, or nothing when it cannot be read. Of a file over the import's limit only
// enough is read for the reader to refuse it.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    // Opening at the end lets tellg give the size; a failed open makes the size -1, which returns
    // nothing.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 0) {
        return std::nullopt;
    }
    // One byte past kMaxHistoryFileBytes is enough for the reader to see that the file is too big,
    // without loading all of it.
    std::string bytes(std::min(std::size_t(size), history::kMaxHistoryFileBytes + 1), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // Only bad() fails the read: a short read is kept, and gcount trims the buffer to the bytes
    // actually read.
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

}  // namespace

HistoryTransfer::HistoryTransfer(history::HistoryStore& store, HistoryListController& list,
                                 platform::FileDialogs& dialogs, platform::MessageBoxes& boxes,
                                 QObject* parent)
    : QObject(parent),
      store_(store),
      list_(list),
      dialogs_(dialogs),
      boxes_(boxes),
      folder_(QDir::homePath().toStdString()) {
    setObjectName(QStringLiteral("HistoryTransfer"));
}

void HistoryTransfer::Export() {
    // Taken before the dialog, so the export uses the entries ticked when the command was given.
    const std::vector<text::Text> ticked = list_.CheckedNumbers();
    const auto answer = dialogs_.Ask(history::ExportDialogRequest(folder_));
    if (!answer) {
        return;
    }
    folder_ = answer->path.parent_path();
    const std::filesystem::path file = history::ExportPathOf(*answer);
    std::error_code ec;
    // A second question is asked only when the written name differs from the picked one and
    // exists; any answer but Yes cancels.
    if (file != answer->path && std::filesystem::exists(file, ec) &&
        boxes_.Show(history::ReplaceFileQuestion(file)) != platform::MessageResult::Yes) {
        return;  // the dialog asked about the name chosen, not this one
    }
    const history::HistoryFormat format = history::ExportFormatOf(*answer);
    // The store calls back later; the guard turns the callback into a no-op if this object is gone
    // by then.
    QPointer<HistoryTransfer> self(this);
    store_.ReadHistoryRecords([self, ticked, file, format](const history::RecordsResult& read) {
        if (self == nullptr) {
            return;
        }
        if (!read.status.ok()) {
            self->boxes_.Show(history::ExportNotReadMessage());
            return;
        }
        const auto records = history::RecordsToExport(read.records, ticked);
        const auto written =
            platform::ReplaceFileAtomically(file, history::WriteHistoryFile(records, format));
        self->boxes_.Show(written.ok() ? history::ExportedMessage(records.size(), file)
                                       : history::ExportNotWrittenMessage(file, written.detail));
    });
}

void HistoryTransfer::Import() {
    const auto answer = dialogs_.Ask(history::ImportDialogRequest(folder_));
    if (!answer) {
        return;
    }
    folder_ = answer->path.parent_path();
    const std::optional<std::string> bytes = ReadWholeFile(answer->path);
    if (!bytes) {
        boxes_.Show(history::FileNotReadMessage(answer->path));
        return;
    }
    const history::HistoryFileRead read = history::ReadHistoryFile(*bytes);
    if (read.failure) {
        boxes_.Show(history::ImportRefusedMessage(*read.failure));
        return;
    }
    // One change of the store: its change handler rebuilds the list once.
    QPointer<HistoryTransfer> self(this);
    store_.ImportHistoryRecords(read.records, [self](const history::ImportResult& result) {
        if (self == nullptr) {
            return;
        }
        // A failed import names the folder of the store's table.
        self->boxes_.Show(result.status.ok() ? history::ImportedMessage(result.counts)
                                             : history::ImportNotWrittenMessage(
                                                   self->store_.TablePath().parent_path()));
    });
}

}  // namespace tamsel::gui
