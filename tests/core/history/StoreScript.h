/*
 * Describes store operations as plain ScriptOp values whose traces are built from a seed, and runs
 * them through Apply, which looks up positions in the list as it stands at that moment. RandomOp
 * draws each next operation from the current list, so a script depends on the state the earlier
 * operations left. PairBytes holds the Date.edb and Date.edt files byte for byte, so two
 * directories can be compared or one pair written over another.
 */
#pragma once
// Store operations as data, for tests that run them in child processes, kill those, and
// compare what is left with a run that was not disturbed.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileSeams.h"
#include "core/history/store/HistoryStore.h"
#include "support/TempDir.h"

namespace tamsel::history::testing {

// Which fields matter depends on kind; Update and Remark carry no position because Apply finds it
// when it runs.
struct ScriptOp {
    enum class Kind { Add, Update, Remark, Delete };
    Kind kind = Kind::Add;
    std::string number;                // Add, Update, Remark
    std::string times;                 // Add, Update
    std::string descriptions;          // Add, Update
    std::string text;                  // the company (Add, Update) or the remark (Remark)
    std::vector<std::string> numbers;  // Delete
};

// A trace of `lines` lines whose text depends on `seed`.
inline std::string TraceTimes(int lines, int seed) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += "2024-05-" + std::to_string(10 + i % 20) + " 0" + std::to_string(seed % 10) + ":1" +
               std::to_string(i % 10) + "\r\n";
    }
    return out;
}

inline std::string TraceDescriptions(int lines, int seed) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        // Only the last line, and only when seed is a multiple of 3, ends with a fixed non-ASCII
        // byte sequence, so some traces also hold multibyte text.
        out += "parcel " + std::to_string(seed) + " reached hub " + std::to_string(i) +
               (i + 1 == lines && seed % 3 == 0 ? " \xC7\xA9\xCA\xD5" : "") + "\r\n";
    }
    return out;
}

inline ScriptOp AddOp(std::string number, int lines, int seed) {
    return {ScriptOp::Kind::Add,
            std::move(number),
            TraceTimes(lines, seed),
            TraceDescriptions(lines, seed),
            "SF",
            {}};
}
inline ScriptOp UpdateOp(std::string number, int lines, int seed) {
    return {ScriptOp::Kind::Update,         std::move(number),      TraceTimes(lines, seed),
            TraceDescriptions(lines, seed), seed % 2 ? "YT" : "ZT", {}};
}
inline ScriptOp RemarkOp(std::string number, std::string remark) {
    return {ScriptOp::Kind::Remark, std::move(number), {}, {}, std::move(remark), {}};
}
inline ScriptOp DeleteOp(std::vector<std::string> numbers) {
    return {ScriptOp::Kind::Delete, {}, {}, {}, {}, std::move(numbers)};
}

// Runs `op` as the program would (the position from the current list); true when the store
// acknowledged it.
inline bool Apply(HistoryStore& store, const ScriptOp& op) {
    bool acknowledged = false;
    auto written = [&](const WriteResult& r) { acknowledged = r.outcome == WriteOutcome::Written; };
    auto position = [&](std::string* entry) {
        std::vector<Text> entries;
        store.ReloadHistoryList([&](const ListResult& r) { entries = r.entries; });
        // Positions count from 1: a positive p indexes entries[p - 1]. Otherwise entry stays empty
        // and p goes to the store unchanged.
        const int p = FindHistoryEntry(entries, op.number);
        if (entry != nullptr && p > 0) {
            *entry = entries[std::size_t(p - 1)];
        }
        return p;
    };
    switch (op.kind) {
        case ScriptOp::Kind::Add:
            store.AddHistoryRecord(op.number, op.text, op.times, op.descriptions,
                                   std::string(kDefaultRemark), written);
            break;
        case ScriptOp::Kind::Update:
            store.UpdateHistoryTrace(op.number, op.text, op.times, op.descriptions,
                                     position(nullptr), written);
            break;
        case ScriptOp::Kind::Remark: {
            std::string entry;
            const int p = position(&entry);
            store.SaveRemark(op.text, p, entry, written);
            break;
        }
        case ScriptOp::Kind::Delete:
            store.DeleteCheckedEntries(
                {op.numbers.begin(), op.numbers.end()}, nullptr,
                [&](const DeleteResult& r) { acknowledged = r.status.ok(); });
            break;
    }
    return acknowledged;
}

// A random operation on the numbers the list shows now (`prefix` names new numbers).
inline ScriptOp RandomOp(HistoryStore& store, std::mt19937& rng, const std::string& prefix,
                         int serial) {
    std::vector<Text> entries;
    store.ReloadHistoryList([&](const ListResult& r) { entries = r.entries; });
    // A roll of 0 to 2 adds a new number, as does an empty list. A roll of 3 to 5 updates, 6 or 7
    // saves a remark, and 8 or 9 deletes. For example, serial 12 with roll 4 updates a listed
    // number, seeded 12, with 0 to 24 lines.
    const int roll = int(rng() % 10);
    if (entries.empty() || roll < 3) {
        return AddOp(prefix + std::to_string(serial), 1 + int(rng() % 14), serial);
    }
    const std::string pick = EntryNumberOf(entries[rng() % entries.size()]);
    if (roll < 6) {
        return UpdateOp(pick, int(rng() % 25), serial);
    }
    if (roll < 8) {
        return RemarkOp(pick, "note" + std::to_string(serial));
    }
    std::vector<std::string> numbers = {pick};
    // The second number is drawn on its own and may be the same as the first.
    if (rng() % 2 == 0) {
        numbers.push_back(EntryNumberOf(entries[rng() % entries.size()]));
    }
    return DeleteOp(std::move(numbers));
}

struct PairBytes {
    std::string table;
    std::string blocks;
    bool operator==(const PairBytes&) const = default;
};

inline PairBytes ReadPair(const std::filesystem::path& dir) {
    return {test::TempDir::ReadFile(dir / "Date.edb"), test::TempDir::ReadFile(dir / "Date.edt")};
}

inline void WritePair(const std::filesystem::path& dir, const PairBytes& pair) {
    test::TempDir::WriteFile(dir / "Date.edb", pair.table);
    test::TempDir::WriteFile(dir / "Date.edt", pair.blocks);
}

}  // namespace tamsel::history::testing
