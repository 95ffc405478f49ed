// tamsel-history: looks into the history files (Date.edb, Date.edt) of the program.
//
//   tamsel-history dump [DIR]           every record: id, deleted mark, fields, its entry in
//                                       the history list (with the signed state), trace lines
//   tamsel-history check [DIR]          validates both files; tells a fault that `repair`
//                                       mends from damage, and names the first one
//   tamsel-history export [DIR] --json  the whole history as JSON on standard output
//   tamsel-history import [DIR] FILE    brings the records of FILE (CSV or JSON, as the program
//                                       exports them) into the history, as one change: new
//                                       numbers are added; a number already there keeps its
//                                       record and remark and takes the file's trace only when
//                                       it is newer. A file it cannot read changes nothing.
//   tamsel-history repair [DIR]         keeps Date.edb.before-repair and Date.edt.before-repair,
//                                       then mends the pair; a value that cannot be read is
//                                       emptied, every other record kept
//
// Without DIR, the folder where the program keeps its files, as the program decides it
// (settings::LocateProgramFiles): next to the program, or for an installed copy the user's
// data folder ($XDG_DATA_HOME/tamsel, ~/.local/share/tamsel).
//
// Texts are shown as UTF-8. Like every open of the store, each verb first rolls back a
// change that a crash left unfinished (Date.edb-journal); apart from that, only `repair`
// and `import` change the files (`import` creates them when the folder has none, and the folder
// when it is missing, as the program makes its own at its first start). A journal
// that was not written for the files beside it (a pair copied over them after a crash) is
// never applied: it is kept as Date.edb-journal.orphan, and every verb says so ("set aside:
// ..."); `check` also names the journals kept so earlier.
// Exit codes: 0 fine, 1 damage, a store that cannot be read or written, or a FILE that cannot
// be imported, 2 bad arguments, 3 faults that `repair` mends.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/ProgramFolder.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/StoreLock.h"
#include "core/history/store/HistoryFiles.h"
#include "core/history/store/HistoryStore.h"
#include "core/history/store/HistoryTable.h"
#include "core/history/transfer/HistoryFile.h"
#include "core/history/transfer/HistoryJson.h"
#include "core/text/CodePage.h"
#include "core/text/GbkText.h"

namespace {

using namespace tamsel;
using history::RecordRow;

#ifdef TAMSEL_BUILD_PROGRAM_FOLDER
constexpr const char* kBuiltProgramFolder = TAMSEL_BUILD_PROGRAM_FOLDER;
#else
constexpr const char* kBuiltProgramFolder = nullptr;
#endif

constexpr int kUsageError = 2;
constexpr int kRepairable = 3;

int Usage() {
    std::cerr << "usage: tamsel-history dump [DIR]\n"
                 "       tamsel-history check [DIR]\n"
                 "       tamsel-history export [DIR] --json\n"
                 "       tamsel-history import [DIR] FILE\n"
                 "       tamsel-history repair [DIR]\n"
                 "DIR is the folder holding Date.edb and Date.edt; without it, the folder where\n"
                 "the program keeps them.\n";
    return kUsageError;
}

// The history folder of the command line, or the program's when none is given.
std::optional<std::filesystem::path> HistoryFolder(const std::vector<std::string_view>& given) {
    if (!given.empty()) {
        return std::filesystem::path(given[0]);
    }
    const std::filesystem::path files = tools::ProgramFilesFolder(kBuiltProgramFolder);
    if (files.empty()) {
        std::cerr << "tamsel-history: no folder given, and neither XDG_DATA_HOME nor HOME names "
                     "the user's data folder\n";
        return std::nullopt;
    }
    return files;
}

std::string Utf8(std::string_view gbk) {
    return text::GbkToUtf8(gbk);
}

std::string Describe(const history::Status& s) {
    return std::string(history::ErrorName(s.error)) +
           (s.detail.empty() ? "" : " (" + s.detail + ")");
}

// Says that a journal was set aside, on `out`.
history::SetAsideHandler TellSetAside(std::ostream& out) {
    return [&out](const history::SetAsideJournal& j) {
        out << "set aside: " << j.journal.filename().string()
            << " was not written for the files beside it (" << j.reason << "); kept as "
            << j.kept.filename().string() << ", the files are left as they are\n";
    };
}

// Names the journals set aside earlier that lie in `dir`, except those just told of.
void TellKeptAside(const std::filesystem::path& dir, const std::vector<std::string>& told) {
    std::vector<std::string> kept;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Date.edb-journal.orphan") &&
            std::find(told.begin(), told.end(), name) == told.end()) {
            kept.push_back(name);
        }
    }
    std::sort(kept.begin(), kept.end());
    for (const auto& name : kept) {
        std::cout << "kept aside: " << name << ", a journal that was not written for these files\n";
    }
}

struct Line {
    std::string time;
    std::string description;
};

// Pairs the trace lines; a side with fewer lines shows empty texts.
std::vector<Line> TraceLines(std::string_view times, std::string_view descriptions) {
    const auto t = text::Split(text::TextOf(times), text::kCrLf);
    const auto d = text::Split(text::TextOf(descriptions), text::kCrLf);
    std::vector<Line> lines;
    for (std::size_t k = 0; k < std::max(t.size(), d.size()); ++k) {
        lines.push_back({k < t.size() ? Utf8(t[k]) : "", k < d.size() ? Utf8(d[k]) : ""});
    }
    return lines;
}

// Every record with 单号, 公司, 时间, 内容, 备注, read-only.
int ReadHistory(const std::filesystem::path& dir, std::vector<RecordRow>& rows) {
    history::RecordFileEngine::Options engineOptions;
    engineOptions.onSetAside = TellSetAside(std::cerr);
    history::RecordFileEngine engine(engineOptions);
    const auto name = (dir / "Date").string();
    history::OpenOptions options;
    options.readOnly = true;
    // One committed state: the count and every record under the shared lock the open took.
    options.lock = history::LockMode::Shared;
    if (auto s = engine.OpenStore(name, options); !s.ok()) {
        std::cerr << "tamsel-history: cannot open " << name << ".edb: " << Describe(s) << "\n";
        return 1;
    }
    auto count = engine.RecordCount();
    const std::array<history::FieldRef, 5> fields = {
        history::field::kNumber, history::field::kCompany, history::field::kTimes,
        history::field::kDescriptions, history::field::kRemark};
    auto read = count.ok() ? engine.ReadRecords(0, count.value, fields)
                           : history::Result<std::vector<RecordRow>>(count.status);
    if (!read.ok()) {
        std::cerr << "tamsel-history: cannot read the records: " << Describe(read.status) << "\n";
        return 1;
    }
    rows = std::move(read.value);
    return 0;
}

int Dump(const std::filesystem::path& dir) {
    std::vector<RecordRow> rows;
    if (int rc = ReadHistory(dir, rows); rc != 0) {
        return rc;
    }
    std::cout << rows.size() << " records\n";
    for (const auto& row : rows) {
        const auto& v = row.values;
        std::cout << "record " << row.position + 1 << "  id " << row.id
                  << (row.id < 0 ? "  deleted" : "") << "\n"
                  << "  " << Utf8(history::field::kNumber) << ": " << Utf8(v[0]) << "\n"
                  << "  " << Utf8(history::field::kCompany) << ": " << Utf8(v[1]) << "\n"
                  << "  " << Utf8(history::field::kRemark) << ": " << Utf8(v[4]) << "\n"
                  << "  列表项: " << Utf8(history::HistoryEntryText(v[4], v[3], v[0], v[1])) << "\n"
                  << "  " << Utf8(history::field::kTimes) << " / "
                  << Utf8(history::field::kDescriptions) << ":\n";
        for (const auto& line : TraceLines(v[2], v[3])) {
            std::cout << "    " << line.time << "  " << line.description << "\n";
        }
        if (!row.status.ok()) {
            std::cout << "  (unreadable value: " << row.status.detail << ")\n";
        }
    }
    return 0;
}

history::StoreLocation Location(const std::filesystem::path& dir) {
    return history::StoreLocationOf(dir / "Date.edb", std::chrono::milliseconds(5000));
}

int Report(const history::CheckReport& report) {
    if (report.ok) {
        std::cout << "ok: " << report.records << " records, " << report.blocks << " blocks ("
                  << report.freeBlocks << " free)\n";
        return 0;
    }
    std::cout << (report.repairable ? "repairable: " : "damage: ") << report.damage << "\n";
    return report.repairable ? kRepairable : 1;
}

// The files as the last committed change left them, read under the shared store lock.
int Check(const std::filesystem::path& dir) {
    auto where = Location(dir);
    std::vector<std::string> told;
    const history::SetAsideHandler tell = [&told](const history::SetAsideJournal& j) {
        TellSetAside(std::cout)(j);
        told.push_back(j.kept.filename().string());
    };
    where.setAside = &tell;
    auto table = history::File::Open(where.table, false);
    if (!table.ok()) {
        return Report(history::CheckRecordFilesAt(where.table));  // names what is missing
    }
    // What a crash left is finished first, and a journal kept idle between changes goes with
    // it, so that a checked folder holds the pair alone.
    if (auto s = history::RecoverStore(where); !s.ok()) {
        std::cerr << "tamsel-history: cannot finish the last change of " << where.table.string()
                  << ": " << Describe(s) << "\n";
        return 1;
    }
    auto lock = history::StoreLock::Acquire(table.value, where, history::LockMode::Shared);
    if (!lock.ok()) {
        std::cerr << "tamsel-history: cannot lock " << where.table.string() << ": "
                  << Describe(lock.status) << "\n";
        return 1;
    }
    TellKeptAside(dir, told);
    return Report(history::CheckRecordFilesAt(where.table));
}

int Repair(const std::filesystem::path& dir) {
    history::RecordFileEngine::Options engineOptions;
    engineOptions.onSetAside = TellSetAside(std::cout);
    history::RecordFileEngine engine(engineOptions);
    const auto name = (dir / "Date").string();
    history::OpenOptions options;
    options.repair = false;                       // the backup comes first
    options.lock = history::LockMode::Exclusive;  // kept from the open to the repair's end
    auto s = engine.OpenStore(name, options);
    for (const char* file : {"Date.edb", "Date.edt"}) {
        if (s.ok()) {
            s = history::CopyDurably(dir / file, dir / (std::string(file) + ".before-repair"));
        }
    }
    auto repaired = s.ok() ? engine.RepairStore(history::RepairMode::Salvage)
                           : history::Result<history::RepairSummary>(s);
    engine.CloseAllStores();
    if (!repaired.ok()) {
        std::cerr << "tamsel-history: cannot repair " << name
                  << ".edb: " << Describe(repaired.status) << "\n";
        return 1;
    }
    std::cout << "kept Date.edb.before-repair and Date.edt.before-repair\n";
    for (const auto& fix : repaired.value.fixes) {
        std::cout << "mended: " << fix << "\n";
    }
    return Report(history::CheckRecordFilesAt(dir / "Date.edb"));
}

int Export(const std::filesystem::path& dir) {
    std::vector<RecordRow> rows;
    if (int rc = ReadHistory(dir, rows); rc != 0) {
        return rc;
    }
    std::vector<history::HistoryRecord> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        const auto& v = row.values;
        records.push_back({.position = row.position + 1,
                           .id = row.id,
                           .number = v[0],
                           .company = v[1],
                           .remark = v[4],
                           .times = v[2],
                           .descriptions = v[3]});
    }
    std::cout << history::HistoryJson(records);
    return 0;
}

// `given`: DIR was on the command line, else `dir` is the program's own folder of files.
int Import(const std::filesystem::path& dir, bool given, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || in.bad()) {
        std::cerr << "tamsel-history: cannot read " << file.string() << "\n";
        return 1;
    }
    const history::HistoryFileRead read = history::ReadHistoryFile(bytes.str());
    if (read.failure) {
        std::cerr << "tamsel-history: cannot import " << file.string() << ": "
                  << Utf8(history::ImportFailureText(*read.failure))
                  << "\nnothing was imported, the history is as it was\n";
        return 1;
    }
    if (const std::string why = tools::MakeHistoryFolder(dir, given, kBuiltProgramFolder);
        !why.empty()) {
        std::cerr << "tamsel-history: cannot make " << dir.string() << ": " << why
                  << "\nnothing was imported\n";
        return 1;
    }
    history::HistoryStore store(dir);
    store.SetSetAsideHandler(TellSetAside(std::cerr));
    history::FilesResult files;
    store.EnsureHistoryFiles([&files](const history::FilesResult& r) { files = r; });
    history::ImportResult result;
    if (files.status.ok()) {
        store.ImportHistoryRecords(read.records,
                                   [&result](const history::ImportResult& r) { result = r; });
    }
    const history::Status& failed = files.status.ok() ? result.status : files.status;
    if (!failed.ok()) {
        std::cerr << "tamsel-history: cannot import into " << dir.string() << ": "
                  << Describe(failed) << "\nnothing was imported, the history is as it was\n";
        return 1;
    }
    std::cout << "imported " << read.records.size() << " records: " << result.counts.added
              << " added, " << result.counts.updated << " updated, " << result.counts.kept
              << " kept\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage();
    }
    const std::string_view verb = args[0];
    args.erase(args.begin());
    if (verb == "export") {
        if (args.empty() || args.back() != "--json") {
            return Usage();
        }
        args.pop_back();
    }
    std::string_view file;
    if (verb == "import") {
        if (args.empty()) {
            return Usage();
        }
        file = args.back();
        args.pop_back();
    }
    if (args.size() > 1 || (verb != "dump" && verb != "check" && verb != "export" &&
                            verb != "import" && verb != "repair")) {
        return Usage();
    }
    const auto dir = HistoryFolder(args);
    if (!dir) {
        return 1;
    }
    if (verb == "dump") {
        return Dump(*dir);
    }
    if (verb == "check") {
        return Check(*dir);
    }
    if (verb == "export") {
        return Export(*dir);
    }
    if (verb == "import") {
        return Import(*dir, !args.empty(), file);
    }
    return Repair(*dir);
}
