// Any bytes as the two history files, through open, reads, writes and purge: nothing may
// crash, hang or allocate beyond what the files justify, and files that pass the full check
// must still pass it after the engine has worked on them.
//
// Input: two bytes giving the table file's length (little-endian, taken modulo the rest),
// then the table file, then the block file.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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
    return 0;
}
