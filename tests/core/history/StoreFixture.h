/*
 * Gives each test its own empty program directory with a HistoryStore on it, a count of change
 * notifications, and history files that SetUp makes sure exist. Every helper hands the store a
 * lambda that copies the result into a local and then returns that local, so a helper yields a
 * default-constructed result if the completion never ran.
 */
#pragma once
// A history store in a temporary program directory, with synchronous helpers for tests.

#include <gtest/gtest.h>

#include <atomic>

#include "HandBuilt.h"
#include "core/history/store/HistoryStore.h"
#include "support/Gbk.h"

namespace tamsel::history::testing {

class StoreTest : public ::testing::Test {
  protected:
    StoreTest() : store(dir.path(), HistoryStore::Options{std::chrono::milliseconds(500)}) {
        // Counts every call of the change handler, so a test can check how many changes the store
        // reported.
        store.SetChangeHandler([this] { ++changes; });
    }

    void SetUp() override {
        FilesResult ensured;
        EXPECT_EQ(store.EnsureHistoryFiles([&](const FilesResult& r) { ensured = r; }),
                  Dispatch::Ran);
        // ASSERT rather than EXPECT: without the history files every later step would fail, so the
        // test stops here and shows the store's detail.
        ASSERT_TRUE(ensured.status.ok()) << ensured.status.detail;
    }

    // The operations below run at once here (nothing else holds the store), so their
    // completions have run when they return.
    WriteResult Add(const std::string& number, const std::string& company,
                    const std::string& times = {}, const std::string& descriptions = {},
                    const std::string& remark = test::G("双击备注")) {
        WriteResult result;
        EXPECT_EQ(store.AddHistoryRecord(number, company, times, descriptions, remark,
                                         [&](const WriteResult& r) { result = r; }),
                  Dispatch::Ran);
        return result;
    }

    std::vector<Text> Entries() {
        ListResult result;
        store.ReloadHistoryList([&](const ListResult& r) { result = r; });
        EXPECT_TRUE(result.status.ok()) << result.status.detail;
        return result.entries;
    }

    // The loop, null by default, goes to the store as given; rows stays empty if the completion
    // has not run when the call returns.
    std::vector<TraceRow> Trace(const Text& number, platform::EventLoop* loop = nullptr) {
        TraceResult result;
        store.ShowStoredTrace(number, loop, [&](const TraceResult& r) { result = r; });
        return result.rows;
    }

    DeleteResult Delete(const std::vector<Text>& numbers, platform::EventLoop* loop = nullptr) {
        DeleteResult result;
        store.DeleteCheckedEntries(numbers, loop, [&](const DeleteResult& r) { result = r; });
        return result;
    }

    WriteResult SaveRemark(const Text& remark, std::int64_t position, const Text& entry) {
        WriteResult result;
        store.SaveRemark(remark, position, entry, [&](const WriteResult& r) { result = r; });
        return result;
    }

    WriteResult Update(const Text& number, const Text& company, const Text& times,
                       const Text& descriptions, std::int64_t position) {
        WriteResult result;
        store.UpdateHistoryTrace(number, company, times, descriptions, position,
                                 [&](const WriteResult& r) { result = r; });
        return result;
    }

    // Declared before store because members are built in declaration order and the constructor
    // hands dir.path() to the store; swapping the two would pass the path of a directory not yet
    // built.
    test::TempDir dir;
    HistoryStore store;
    std::atomic<int> changes{0};
};

}  // namespace tamsel::history::testing
