// Any bytes as the two history files, through open, reads, writes and purge: nothing may
// crash, hang or allocate beyond what the files justify. Files that pass the full check are
// left byte for byte as they are by the open and still pass it after the engine has worked
// on them; files the check calls repairable pass it right after the first writable open.
//
// Input: two bytes giving the table file's length (little-endian, taken modulo the rest),
// then the table file, then the block file.
//
// The same bytes then drive a sequence of operations on a fresh empty pair, checked against
// a plain model of the records. The byte in the middle of the rest picks a change at which
// the files stop taking changes, as if the process had died there (torn after 512 bytes
// when it is odd); the next open must then find exactly the operations that succeeded.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "core/history/recordfile/FileAccess.h"
#include "core/history/recordfile/RecordFileCheck.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryTable.h"

using namespace tamsel::history;
using tamsel::fuzz::ReadFile;
using tamsel::fuzz::WorkDirectory;
using tamsel::fuzz::WriteFile;

namespace {

void Exercise(RecordFileEngine& engine, std::uint8_t seed) {
    auto count = engine.RecordCount();
    auto fields = engine.Fields();
    if (!count.ok() || !fields.ok()) {
        return;
    }
    std::vector<FieldRef> all;
    for (std::size_t i = 1; i <= fields.value.size() && i <= 16; ++i) {
        all.emplace_back(int(i));
    }
    (void)engine.ReadRecords(0, count.value, all);
    for (const auto& f : all) {
        (void)engine.ReadField(f);
    }
    const std::string value(std::size_t(seed) * 7, char('a' + seed % 26));
    (void)engine.GoLast();
    for (const auto& f : all) {
        (void)engine.WriteField(f, value);
    }
    (void)engine.AddEmptyRecord();
    for (const auto& f : all) {
        (void)engine.WriteField(f, std::string(1001, 'x'));
        (void)engine.ReadField(f);
    }
    (void)engine.GoFirst();
    for (const auto& f : all) {
        (void)engine.WriteField(f, "");
    }
    (void)engine.MarkDeleted();
    (void)engine.Skip(2);
    (void)engine.MarkDeleted();
    (void)engine.Purge();
    (void)engine.ReadRecords(0, count.value + 1, all);
}

// From change `at` on (1-based), every change fails, as if the process had died there; with
// `tear`, the first 512 bytes of a longer write at `at` still reach the file.
class DieAt final : public FileFaults {
  public:
    DieAt(std::int64_t at, bool tear) : at_(at), tear_(tear) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        if (at_ <= 0 || change.kind == FileChange::Kind::Sync) {
            return change.size;
        }
        ++seen_;
        if (seen_ == at_ && tear_ && change.kind == FileChange::Kind::Write && change.size > 512) {
            return 512;
        }
        return seen_ >= at_ ? -1 : change.size;
    }
    void Torn(const FileChange&) override {}
    bool Dead() const { return at_ > 0 && seen_ >= at_; }

  private:
    std::int64_t at_;
    bool tear_;
    std::int64_t seen_ = 0;
};

struct ModelRecord {
    bool marked = false;
    std::string times;
    std::string descriptions;
};

std::string Value(std::uint8_t b, std::size_t step) {
    return std::string(std::size_t(b) * 13 % 1600, char('A' + step % 26));
}

void RunOperations(const std::filesystem::path& dir, std::string_view ops, std::uint8_t death) {
    std::filesystem::create_directory(dir);
    WriteFile(dir / "Date.edb", EmptyTableTemplate());
    WriteFile(dir / "Date.edt", EmptyBlockTemplate());
    DieAt faults(death / 2, death % 2 == 1);
    RecordFileEngine engine{{std::chrono::milliseconds(0), Durability::NoSync, &faults}};
    if (!engine.OpenStore((dir / "Date").string()).ok()) {
        __builtin_trap();
    }
    std::vector<ModelRecord> model;
    std::size_t current = 0;
    const std::size_t steps = std::min<std::size_t>(ops.size() / 2, 48);
    for (std::size_t step = 0; step < steps; ++step) {
        const auto op = std::uint8_t(ops[2 * step]);
        const auto arg = std::uint8_t(ops[2 * step + 1]);
        const std::string value = Value(arg, step);
        const bool here = current < model.size();
        const bool alive = !faults.Dead();
        bool ok = true;
        bool expected = true;
        switch (op % 6) {
            case 0: {
                const FieldValue values[] = {{field::kTimes, value}};
                ok = engine.AppendRecord(values).ok();
                if (ok) {
                    model.push_back({false, value, ""});
                    current = model.size() - 1;
                }
                break;
            }
            case 1:
                ok = engine.WriteField(field::kTimes, value).ok();
                expected = here;
                if (ok && here) {
                    model[current].times = value;
                }
                break;
            case 2:
                ok = engine.WriteField(field::kDescriptions, op & 8 ? "" : value).ok();
                expected = here;
                if (ok && here) {
                    model[current].descriptions = op & 8 ? "" : value;
                }
                break;
            case 3:
                ok = engine.MarkDeleted().ok();
                expected = here;
                if (ok && here) {
                    model[current].marked = true;
                }
                break;
            case 4:
                ok = engine.Purge().ok();
                if (ok) {
                    std::erase_if(model, [](const ModelRecord& r) { return r.marked; });
                    current = 0;
                }
                break;
            default:
                ok = engine.GoTo(arg % 8 + 1).ok();
                if (ok) {
                    current = model.empty() ? 0 : std::min<std::size_t>(arg % 8, model.size() - 1);
                }
                break;
        }
        if (alive && !faults.Dead() && ok != expected) {
            __builtin_trap();  // an operation failed, or worked without a record
        }
    }
    // The next open, without faults, rolls back what the death left unfinished.
    engine.CloseAllStores();
    RecordFileEngine reopened{{std::chrono::milliseconds(0), Durability::NoSync, nullptr}};
    if (!reopened.OpenStore((dir / "Date").string()).ok()) {
        __builtin_trap();
    }
    const std::array<FieldRef, 2> fields = {field::kTimes, field::kDescriptions};
    auto rows = reopened.ReadRecords(0, 1 << 20, fields);
    if (!rows.ok() || rows.value.size() != model.size()) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < model.size(); ++i) {
        const auto& row = rows.value[i];
        if ((row.id < 0) != model[i].marked || row.values[0] != model[i].times ||
            row.values[1] != model[i].descriptions) {
            __builtin_trap();  // the files do not hold what was written
        }
    }
    reopened.CloseAllStores();
    if (!CheckRecordFilesAt(dir / "Date.edb").ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = (std::size_t(data[0]) | std::size_t(data[1]) << 8) % (rest.size() + 1);
    const std::string_view table = rest.substr(0, cut);
    const std::string_view blocks = rest.substr(cut);
    const WorkDirectory work("tamsel-history-fuzz");
    const std::filesystem::path& dir = work.path();
    WriteFile(dir / "Date.edb", table);
    WriteFile(dir / "Date.edt", blocks);
    const auto before = CheckRecordFiles(table, blocks);

    RecordFileEngine engine{{std::chrono::milliseconds(0), Durability::NoSync, nullptr}};
    if (engine.OpenStore((dir / "Date").string()).ok()) {
        const auto opened = CheckRecordFilesAt(dir / "Date.edb");
        if (before.ok && (!opened.ok || ReadFile(dir / "Date.edb") != table ||
                          ReadFile(dir / "Date.edt") != blocks)) {
            __builtin_trap();  // the open changed sound files
        }
        if (before.repairable && !opened.ok) {
            __builtin_trap();  // the open left a repairable fault
        }
        Exercise(engine, blocks.empty() ? 0 : std::uint8_t(blocks.back()));
    }
    engine.CloseAllStores();

    if (before.ok && !CheckRecordFilesAt(dir / "Date.edb").ok) {
        __builtin_trap();  // the engine damaged sound files
    }
    RunOperations(work.path() / "ops", rest,
                  rest.empty() ? 0 : std::uint8_t(rest[rest.size() / 2]));
    return 0;
}
