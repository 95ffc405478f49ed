#pragma once
// The history: every tracking number the user has queried or added, with its courier, its
// stored trace and the user's remark, kept in <program directory>/Date.edb and Date.edt (see
// RecordFileFormat.h and HistoryTable.h). This header is all the gui needs: the store
// operations and the texts of the history list, its entries and its dialogs.
//
// THE HISTORY LIST. Entry i of the list stands for the record at position i (1-based, record
// order). An entry's text is
//     RemarkLabelOf(备注) + SignedStateOf(内容) + "-" + 单号 + "-" + 公司
// and EntryNumberOf(entry) gives its 单号 back, unless a remark with "-" broke it.
//
// USING THE STORE. Each operation works on the store by the full path of <directory>/Date
// once, under the store lock, and releases the lock when it ends: no lock is ever held between
// operations, so other processes see each operation exactly as if it opened and closed the
// files. What is kept between operations, as a database connection keeps its files, is the
// open descriptors of the table file, the block file and the journal (and what was read from
// the header and descriptors at the open). Each operation checks, under its lock, that the
// paths still name the very files held (the table and block files by their identity, the
// journal before it is looked at) and that the lengths agree with the headers as an open
// checks; when not (a reset or an import that renamed new files into place, a restore of
// backups, another process's repair, the user deleting or renaming the files) the store is
// opened anew by its paths, with the results and errors of any open. An operation that fails
// closes the store, so that the next one opens it afresh; the delete of checked entries,
// which locks and unlocks within its work, opens it anew too. One operation at a time holds
// the store:
//   - an operation requested from another thread waits until the running one has ended;
//   - an operation requested on the thread that is running one (a click handled while a
//     long walk lets pending events run) is deferred: it runs on that same thread as soon
//     as the running operation has ended. It never blocks that thread and never finds the
//     store closed under it.
// So every operation delivers its result through a completion callback, which runs on the
// requesting thread exactly once, after the store lock has been released (it may
// call the store again at once): before the call returns when the operation ran
// (Dispatch::Ran), later when it was deferred (Dispatch::Deferred). Arguments are copied,
// so a deferred operation does not depend on the caller's objects, except the EventLoop,
// which must outlive it.
//
// Each operation holds the store lock (StoreLock.h) for its whole work: a change holds the
// exclusive lock from reading the count and locating its record to the end of its commit,
// and commits atomically (RecordFileJournal.h); a read holds the shared lock and sees one
// committed state. So another process's change never falls between finding a record and
// writing it, and a crash at any moment leaves every acknowledged change in the files.
//
// Long walks (ShowStoredTrace, DeleteCheckedEntries) take an optional EventLoop of the
// calling thread and let its pending events run once per record, so the window stays
// responsive; no file lock is held while events run. A delete therefore reads the numbers,
// compares them while events run, and then, under the exclusive lock, removes every record
// that holds a checked number at that moment.
//
// Every operation that changes the history (add, update, remark, delete, reset) calls the
// change handler once it has ended, also when the store could not be opened, so that the
// gui rebuilds the list (ReloadHistoryList, normally on a worker thread).
//
// The store object must outlive every thread and every deferred operation that uses it; the
// gui keeps one for the whole run.
//
// Failures never raise a message here: a store that cannot be opened makes an operation do
// nothing, a failed read yields empty values. The results say why (and on which file), for
// the gui's messages, tests and logs; the one refusal the user must hear about is
// WriteOutcome::RecordGone of SaveRemark, and the one event, a journal set aside (see
// SetSetAsideHandler).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryMerge.h"
#include "core/history/store/OperationGate.h"
#include "core/platform/EventLoop.h"
#include "core/text/GbkText.h"

namespace tamsel::history {

using text::ByteSet;
using text::Text;

// --- Texts of the history list -----------------------------------------------------------

inline constexpr std::string_view kSignedLabel = "(\xD2\xD1\xC7\xA9\xCA\xD5)";    // (已签收)
inline constexpr std::string_view kUnsignedLabel = "(\xCE\xB4\xC7\xA9\xCA\xD5)";  // (未签收)
inline constexpr std::string_view kDefaultRemark = "\xCB\xAB\xBB\xF7\xB1\xB8\xD7\xA2";  // 双击备注

// "(已签收)" when any line of the descriptions (bytes up to the first zero) contains "签收人",
// "并签收" or " 签收" (ASCII space before 签收), matched on character boundaries;
// otherwise "(未签收)".
Text SignedStateOf(std::string_view descriptions);
bool IsSigned(std::string_view descriptions);  // SignedStateOf as a flag
// "双击备注" for the empty remark, otherwise the remark itself.
Text RemarkLabelOf(std::string_view remark);
Text HistoryEntryText(std::string_view remark, std::string_view descriptions,
                      std::string_view number, std::string_view company);
// The text between the entry's first "-" and the next one; empty without a second "-".
Text EntryNumberOf(std::string_view entry);
// 1-based position of the first entry whose EntryNumberOf equals the typed number with its
// leading and trailing spaces (ASCII and full-width) removed; -1 when none does.
int FindHistoryEntry(const std::vector<Text>& entries, std::string_view typedNumber);
// The same search over the records' own numbers (ListResult::numbers, in list order), which a
// remark with "-" cannot hide as it hides an entry's number part.
int FindHistoryNumber(const std::vector<Text>& numbers, std::string_view typedNumber);

// The number and company shown by a selected entry, when it splits at "-" into exactly
// three parts; nothing otherwise (then the number and company boxes stay as they are).
struct EntryParts {
    Text number;
    Text company;
};
std::optional<EntryParts> SplitHistoryEntry(std::string_view entry);

// What the remark dialog shows for an entry: its text before the first "(", empty when it
// has none.
Text RemarkPrefillOf(std::string_view entry);
// The company the add-number dialog stores for the text of its company box: the part after
// the last "-" (the whole text without one), ASCII letters upper-cased.
Text StoredCompanyOf(std::string_view companyBoxText);

struct TraceRow {
    Text time;
    Text description;
};
// One row per time line (lines end with CR LF); a missing description line shows empty.
std::vector<TraceRow> TraceRowsOf(std::string_view times, std::string_view descriptions);

// --- Results -----------------------------------------------------------------------------

enum class Dispatch {
    Ran,       // ran before the call returned; the completion has run
    Deferred,  // runs on this thread when the operation in progress here has ended
};

enum class WriteOutcome {
    Written,     // stored, at `position`
    RecordGone,  // no record holds the entry's number any more; nothing stored
    Failed,      // the store could not be opened or written; nothing (more) stored
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Failed;
    std::int64_t position = 0;  // 1-based position of the record written, 0 when none
    Status status;              // why it failed
    bool added = false;         // the record was appended (FindOrAddHistoryRecord)
};

// What a find in the history list looks through besides the number: one record's remark,
// company and trace descriptions (up to their first zero byte), as stored.
struct RecordTexts {
    Text remark;
    Text company;
    Text descriptions;
};

// What a reload reads besides the entries and numbers.
enum class ListRead {
    Entries,
    EntriesAndTexts,  // also ListResult::texts
};

struct ListResult {
    std::vector<Text> entries;  // one per record, in record order
    // The 单号 of each entry's record, beside `entries`: entry i is the record at position
    // i + 1. A remark with "-" breaks EntryNumberOf of the entry text, not this.
    std::vector<Text> numbers;
    // With ListRead::EntriesAndTexts, each entry's record's texts beside `entries`; else empty.
    std::vector<RecordTexts> texts;
    Status status;  // when not ok, the entries read before the failure
};

struct TraceResult {
    std::vector<TraceRow> rows;  // the traces of every record with the number, in order
    Status status;
};

struct DeleteResult {
    std::int64_t removed = 0;
    Status status;
};

struct FilesResult {
    Status status;
};

struct RecordsResult {
    std::vector<HistoryRecord> records;  // in record order
    Status status;
};

struct ImportResult {
    ImportCounts counts;  // zero when nothing was written
    Status status;
};

template <typename R>
using Completion = std::function<void(const R&)>;

// --- The store ---------------------------------------------------------------------------

class HistoryStore {
  public:
    struct Options {
        std::chrono::milliseconds lockWait{5000};  // for locks held by other processes
        Durability durability = Durability::Full;
        FileFaults* faults = nullptr;  // a test seam in the file layer; none in the program
    };

    explicit HistoryStore(std::filesystem::path programDirectory)
        : HistoryStore(std::move(programDirectory), Options{}) {}
    HistoryStore(std::filesystem::path programDirectory, Options options);
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    std::filesystem::path TablePath() const;  // <directory>/Date.edb
    std::filesystem::path BlockPath() const;  // <directory>/Date.edt

    // Called after every changing operation, on the thread that ran it. Set it before use.
    void SetChangeHandler(std::function<void()> handler);

    // Called once for each journal an operation found beside the files but not written for
    // them (a pair copied over the files after a crash): it was set aside unapplied as
    // <journal>.orphan and the files were left as they are, which the user must hear of. On
    // the thread that ran the operation, after the store was released and before the
    // operation's completion. Set it before use.
    void SetSetAsideHandler(std::function<void(const SetAsideJournal&)> handler);

    // Appends a record (GoLast, AddEmptyRecord, then 单号, 公司, 时间, 内容, 备注).
    Dispatch AddHistoryRecord(const Text& number, const Text& company, const ByteSet& times,
                              const ByteSet& descriptions, const Text& remark,
                              Completion<WriteResult> done = {});

    // Keeps the trace of a queried number, as one operation under the exclusive store lock:
    // looks the typed number up among the records (with its leading and trailing spaces
    // removed, compared with each record's 单号 as FindHistoryNumber compares) and rewrites
    // 单号, 公司, 时间 and 内容 of the first record that holds it, keeping its remark; when
    // none does, appends a record with `remark` (WriteResult::added). Two copies of the
    // program querying one new number at once so store one record: the second one finds the
    // first one's and updates it.
    Dispatch FindOrAddHistoryRecord(const Text& number, const Text& company, const ByteSet& times,
                                    const ByteSet& descriptions, const Text& remark,
                                    Completion<WriteResult> done = {});

    // Rewrites 单号, 公司, 时间 and 内容 of the record at `position` (from FindHistoryNumber),
    // keeping its remark. When the list was stale and that record no longer holds the
    // number (compared with the typed number trimmed, as FindHistoryNumber compares), the
    // first record that does is updated; when none does, nothing is written (RecordGone).
    Dispatch UpdateHistoryTrace(const Text& number, const Text& company, const ByteSet& times,
                                const ByteSet& descriptions, std::int64_t position,
                                Completion<WriteResult> done = {});

    // Saves the remark into the record the remark dialog was opened for, given by the
    // entry's position and text at that time: into the record at `position` when it still
    // holds the entry's number (or still shows that entry text), else into the first record
    // that holds the number (or shows the text), else nothing (RecordGone: tell the user).
    Dispatch SaveRemark(const Text& remark, std::int64_t position, const Text& entryText,
                        Completion<WriteResult> done = {});

    // The entry texts of every record, in record order; with ListRead::EntriesAndTexts also
    // their texts, read in the same pass.
    Dispatch ReloadHistoryList(Completion<ListResult> done, ListRead read = ListRead::Entries);

    // Every record with its fields and whole trace, in record order, marked ones too (with
    // their negative ids), read in one pass under the shared lock: what an export writes, and
    // the walk over all parcels that the refresh and the tray's counts make.
    Dispatch ReadHistoryRecords(Completion<RecordsResult> done);

    // Brings `records` into the history by the rules of HistoryMerge.h, as one change under
    // the exclusive lock: after a failure or a crash at any moment the history is the old
    // one, or it holds the whole import, never a part of it. The files must exist.
    Dispatch ImportHistoryRecords(const std::vector<HistoryRecord>& records,
                                  Completion<ImportResult> done = {});

    // The (time, description) rows of every record whose 单号 equals `entryNumber`.
    Dispatch ShowStoredTrace(const Text& entryNumber, platform::EventLoop* loop,
                             Completion<TraceResult> done);

    // Marks every record whose 单号 equals one of `checkedNumbers` (the EntryNumberOf of the
    // checked entries, in list order) and purges once when any was marked. With no numbers
    // nothing is removed, but the change handler still runs. The gui does not call it at
    // all while the list has no entries.
    Dispatch DeleteCheckedEntries(const std::vector<Text>& checkedNumbers,
                                  platform::EventLoop* loop, Completion<DeleteResult> done = {});

    // Creates each missing file from its empty image; existing files are never touched.
    Dispatch EnsureHistoryFiles(Completion<FilesResult> done = {});

    // Replaces both files by their empty images, as one atomic change like every other one:
    // after a crash at any moment the history is either the whole old one or the empty one.
    // Before it, whole durable copies of the previous pair are kept as Date.edb.bak and
    // Date.edt.bak (replacing older backups) so a reset can be undone by hand; a change a
    // crash left unfinished is rolled back first, so the backups hold a committed state. When
    // the reset has succeeded it is durable: a power loss does not bring the old history back.
    Dispatch ResetHistoryFiles(Completion<FilesResult> done = {});

  private:
    template <typename R, typename Work>
    Dispatch Submit(bool changes, Work work, Completion<R> done);
    // Opens the store (or uses the one kept open), holds its lock in `mode` (none: the work
    // locks for itself) while `work` runs, and releases the lock.
    template <typename Work>
    Status WithStore(std::optional<LockMode> mode, Work work);
    Result<bool> ResumeStore(LockMode mode);
    // Locates the record as UpdateHistoryTrace and SaveRemark describe, then writes `values`.
    WriteResult WriteLocatedRecord(std::int64_t position, const Text& number, const Text& entryText,
                                   std::span<const FieldValue> values);
    // The 单号 of every record in record order, under the caller's lock.
    Result<std::vector<Text>> ReadNumbers();
    StoreLocation Location() const;
    Result<std::int64_t> LocateRecord(std::int64_t position, const Text& number,
                                      const Text& entryText);

    std::filesystem::path directory_;
    std::string storeName_;  // <directory>/Date, the store's full name
    // The journals set aside by the operation that holds the gate, told when it has ended.
    std::vector<SetAsideJournal> setAside_;
    SetAsideHandler collectSetAside_ = [this](const SetAsideJournal& j) { setAside_.push_back(j); };
    RecordFileEngine engine_;
    OperationGate gate_;
    std::function<void()> onChange_;
    std::function<void(const SetAsideJournal&)> onSetAside_;
    Options options_;
};

}  // namespace tamsel::history
