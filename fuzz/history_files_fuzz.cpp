// Any bytes as the two history files, through open, reads, writes and purge: nothing may
// crash, hang or allocate beyond what the files justify, and files that pass the full check
// must still pass it after the engine has worked on them.
//
// Input: two bytes giving the table file's length (little-endian, taken modulo the rest),
// then the table file, then the block file.
//
// The same bytes then drive a sequence of operations on a fresh empty pair, checked against
// a plain model of the records: the files must stay sound and read back what was written.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/HistoryTable.h"
#include "core/history/RecordFileCheck.h"
#include "core/history/RecordFileEngine.h"

using namespace tamsel::history;

namespace {

// One directory per fuzzing process, made once; the files are overwritten per input.
const std::filesystem::path& WorkDirectory() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("tamsel-history-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(WorkDirectory(), ignored);
        });
        return path;
    }();
    return dir;
}

void Write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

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

struct ModelRecord {
    bool marked = false;
    std::string times;
    std::string descriptions;
};

std::string Value(std::uint8_t b, std::size_t step) {
    return std::string(std::size_t(b) * 13 % 1600, char('A' + step % 26));
}

void RunOperations(std::string_view ops) {
    const auto dir = WorkDirectory() / "ops";
    std::filesystem::create_directories(dir);
    Write(dir / "Date.edb", EmptyTableTemplate());
    Write(dir / "Date.edt", EmptyBlockTemplate());
    RecordFileEngine engine{RecordFileEngine::Options{std::chrono::milliseconds(0)}};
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
        bool ok = true;
        switch (op % 6) {
            case 0: {
                const FieldValue values[] = {{field::kTimes, value}};
                ok = engine.AppendRecord(values).ok();
                model.push_back({false, value, ""});
                current = model.size() - 1;
                break;
            }
            case 1:
                ok = engine.WriteField(field::kTimes, value).ok() == here;
                if (here) {
                    model[current].times = value;
                }
                break;
            case 2:
                ok = engine.WriteField(field::kDescriptions, op & 8 ? "" : value).ok() == here;
                if (here) {
                    model[current].descriptions = op & 8 ? "" : value;
                }
                break;
            case 3:
                ok = engine.MarkDeleted().ok() == here;
                if (here) {
                    model[current].marked = true;
                }
                break;
            case 4:
                ok = engine.Purge().ok();
                std::erase_if(model, [](const ModelRecord& r) { return r.marked; });
                current = 0;
                break;
            default:
                ok = engine.GoTo(arg % 8 + 1).ok();
                current = model.empty() ? 0 : std::min<std::size_t>(arg % 8, model.size() - 1);
                break;
        }
        if (!ok) {
            __builtin_trap();  // an operation failed, or worked without a record
        }
    }
    const std::array<FieldRef, 2> fields = {field::kTimes, field::kDescriptions};
    auto rows = engine.ReadRecords(0, 1 << 20, fields);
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
    engine.CloseAllStores();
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
    const auto& dir = WorkDirectory();
    Write(dir / "Date.edb", table);
    Write(dir / "Date.edt", blocks);
    const bool soundBefore = CheckRecordFiles(table, blocks).ok;

    RecordFileEngine engine{RecordFileEngine::Options{std::chrono::milliseconds(0)}};
    if (engine.OpenStore((dir / "Date").string()).ok()) {
        Exercise(engine, blocks.empty() ? 0 : std::uint8_t(blocks.back()));
    }
    engine.CloseAllStores();

    if (soundBefore && !CheckRecordFilesAt(dir / "Date.edb").ok) {
        __builtin_trap();  // the engine damaged sound files
    }
    RunOperations(rest);
    return 0;
}
