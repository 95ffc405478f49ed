#pragma once
// An engine on a fresh pair of empty history files in a temporary directory.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HandBuilt.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteEmptyHistory(dir.path());
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
    }

    std::string Name() const { return (dir.path() / "Date").string(); }
    std::string Table() const { return test::TempDir::ReadFile(dir / "Date.edb"); }
    std::string Blocks() const { return test::TempDir::ReadFile(dir / "Date.edt"); }

    // Appends a record and writes the given byte set into 时间.
    void AddWithTimes(std::string_view times) {
        ASSERT_TRUE(engine.AddEmptyRecord().ok());
        ASSERT_TRUE(engine.WriteField(field::kTimes, times).ok());
    }

    static std::string Bytes(std::size_t n, char seed = 'a') {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = char(seed + i % 23);
        }
        return s;
    }

    test::TempDir dir;
    RecordFileEngine engine{RecordFileEngine::Options{std::chrono::milliseconds(200)}};
};

}  // namespace tamsel::history::testing
