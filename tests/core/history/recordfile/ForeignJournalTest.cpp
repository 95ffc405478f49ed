// A hot journal is rolled back only onto the pair it was written for. A user who restores a
// backup (or any other pair) over the files after a crash must find that pair exactly as it
// was: the journal is set aside as Date.edb-journal.orphan, byte for byte and never deleted,
// and whoever opened the store is told. Journals of the format earlier versions wrote are
// applied only where that provably changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "FileSeams.h"
#include "HandBuilt.h"
#include "StoreScript.h"
#include "ToolRunner.h"
#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/StoreLock.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

HistoryStore::Options Quick(FileFaults* faults = nullptr) {
    return {milliseconds(2000), Durability::NoSync, faults};
}

// The pair the journal is written for: two numbers with traces of a few blocks each.
void BuildA(HistoryStore& store) {
    Apply(store, AddOp("A1", 30, 1));
    Apply(store, AddOp("A2", 30, 2));
}

// The change left unfinished on pair A: A1's trace rewritten in place, lengths unchanged.
const ScriptOp kChange = UpdateOp("A1", 30, 7);

// Runs kChange on `dir` and stops it at its commit, the journal's last write (the idle mark):
// the journal is written and the files changed, as a crash just before the commit leaves them.
void LeaveHotJournal(const std::filesystem::path& dir) {
    std::int64_t commit = 0;
    {
        test::TempDir copy;
        WritePair(copy.path(), ReadPair(dir));
        RecordChanges record;
        HistoryStore store(copy.path(), Quick(&record));
        ASSERT_TRUE(Apply(store, kChange));
        std::int64_t n = 0;
        for (std::size_t i = 0; i < record.kinds.size(); ++i) {
            n += record.kinds[i] != 'S';
            const bool journalWrite =
                record.kinds[i] == 'W' && record.files[i] == "Date.edb-journal";
            commit = journalWrite ? n : commit;
        }
    }
    ASSERT_GT(commit, 1);
    RefuseFrom refuse(commit);
    HistoryStore store(dir, Quick(&refuse));
    EXPECT_FALSE(Apply(store, kChange));
    ASSERT_TRUE(std::filesystem::exists(dir / "Date.edb-journal"));
}

struct ForeignPair {
    const char* name;
    std::function<void(HistoryStore&)> build;  // on empty files
};

class ForeignPairOverAHotJournal : public ::testing::TestWithParam<ForeignPair> {
  protected:
    void SetUp() override {
        WriteEmptyHistory(dir.path());
        HistoryStore a(dir.path(), Quick());
        BuildA(a);
        LeaveHotJournal(dir.path());
        journal = test::TempDir::ReadFile(dir / "Date.edb-journal");

        test::TempDir other;
        WriteEmptyHistory(other.path());
        HistoryStore b(other.path(), Quick());
        GetParam().build(b);
        foreign = ReadPair(other.path());
        WritePair(dir.path(), foreign);  // the user copies the other pair over the files
    }

    // The files are the other pair's, the journal lies aside whole, and nothing is hot.
    void ExpectSetAside() {
        EXPECT_TRUE(ReadPair(dir.path()) == foreign) << "the files must stay as they are";
        EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
        ASSERT_TRUE(std::filesystem::exists(dir / "Date.edb-journal.orphan"));
        EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb-journal.orphan"), journal);
    }

    test::TempDir dir;
    std::string journal;
    PairBytes foreign;
};

TEST_P(ForeignPairOverAHotJournal, IsLeftAsItIsAndTheStoreTells) {
    std::vector<SetAsideJournal> told;
    HistoryStore store(dir.path(), Quick());
    store.SetSetAsideHandler([&](const SetAsideJournal& j) { told.push_back(j); });
    ListResult list;
    store.ReloadHistoryList([&](const ListResult& r) { list = r; });
    ExpectSetAside();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].journal, dir / "Date.edb-journal");
    EXPECT_EQ(told[0].kept, dir / "Date.edb-journal.orphan");
    EXPECT_FALSE(told[0].reason.empty());
    // The list is the other pair's, read as it is.
    EXPECT_TRUE(list.status.ok()) << list.status.detail;
    HistoryStore reader(dir.path(), Quick());
    std::vector<Text> expected;
    reader.ReloadHistoryList([&](const ListResult& r) { expected = r.entries; });
    EXPECT_EQ(list.entries, expected);
    // Once aside, it is told no more.
    store.ReloadHistoryList([](const ListResult&) {});
    EXPECT_EQ(told.size(), 1u);
}

TEST_P(ForeignPairOverAHotJournal, TheEngineAndTheRecoveryLeaveItAsItIs) {
    std::vector<SetAsideJournal> told;
    const SetAsideHandler tell = [&](const SetAsideJournal& j) { told.push_back(j); };
    StoreLocation where = StoreLocationOf(dir / "Date.edb", milliseconds(2000));
    where.setAside = &tell;
    ASSERT_TRUE(RecoverStore(where).ok());
    ExpectSetAside();
    EXPECT_EQ(told.size(), 1u);
}

TEST_P(ForeignPairOverAHotJournal, TheToolSaysSo) {
    const auto first = RunTool("check " + Quoted(dir.path()));
    ExpectSetAside();
    EXPECT_EQ(first.output.rfind("set aside: Date.edb-journal was not written for the files "
                                 "beside it (",
                                 0),
              0u)
        << first.output;
    EXPECT_NE(first.output.find("; kept as Date.edb-journal.orphan, the files are left as they "
                                "are\n"),
              std::string::npos)
        << first.output;
    // The next check names the journal kept aside.
    const auto second = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(second.output.rfind("kept aside: Date.edb-journal.orphan, a journal that was not "
                                  "written for these files\n",
                                  0),
              0u)
        << second.output;
    EXPECT_TRUE(ReadPair(dir.path()) == foreign);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignPairOverAHotJournal,
                         ::testing::Values(
                             // The same numbers and traces added the other way round: both files
                             // have A's lengths, but A1's blocks hold A2's trace. Rolled back, A2
                             // would show A1's old trace, and the check would call the pair sound.
                             ForeignPair{"EqualLengthsOtherTraces",
                                         [](HistoryStore& s) {
                                             Apply(s, AddOp("A2", 30, 2));
                                             Apply(s, AddOp("A1", 30, 1));
                                         }},
                             // Longer: a rollback would cut it to A's old length.
                             ForeignPair{"MoreRecords",
                                         [](HistoryStore& s) {
                                             BuildA(s);
                                             for (int i = 0; i < 3; ++i) {
                                                 Apply(s,
                                                       AddOp("B" + std::to_string(i), 5, 10 + i));
                                             }
                                         }},
                             ForeignPair{"FewerRecords",
                                         [](HistoryStore& s) { Apply(s, AddOp("A1", 30, 1)); }},
                             ForeignPair{"MadeAnew", [](HistoryStore&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The change's own pair, as it was before the change or as the change left it, is the one
// the journal belongs to: rolled back, whole.
TEST(HotJournalOverItsOwnPair, IsRolledBackFromEitherState) {
    for (const bool restoredBefore : {false, true}) {
        test::TempDir dir;
        WriteEmptyHistory(dir.path());
        {
            HistoryStore a(dir.path(), Quick());
            BuildA(a);
        }
        const PairBytes before = ReadPair(dir.path());
        LeaveHotJournal(dir.path());
        if (restoredBefore) {
            WritePair(dir.path(), before);  // a backup taken just before the change
        }
        ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
        EXPECT_TRUE(ReadPair(dir.path()) == before) << restoredBefore;
        EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
        EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal.orphan"));
    }
}

TEST(SetAsideJournal, NeverReplacesOneKeptEarlier) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    test::TempDir::WriteFile(dir / "Date.edb-journal.orphan", "kept earlier");
    {
        HistoryStore a(dir.path(), Quick());
        BuildA(a);
    }
    LeaveHotJournal(dir.path());
    const std::string journal = test::TempDir::ReadFile(dir / "Date.edb-journal");
    WriteEmptyHistory(dir.path());
    ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb-journal.orphan"), "kept earlier");
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb-journal.orphan-2"), journal);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

// --- Journals of the earlier format ---------------------------------------------------------

// A journal as earlier versions wrote it: the old bytes of `ranges` of the table file and the
// two lengths, nothing of the change.
std::string EarlierJournal(const PairBytes& pair,
                           const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    const std::uint32_t salt = 0x1234;
    std::string out(64, '\0');
    out.replace(0, 8, "WEDJRNL1");
    format::PutInt32(out.data() + 8, std::int32_t(salt));
    format::PutInt64(out.data() + 16, std::int64_t(pair.table.size()));
    format::PutInt64(out.data() + 24, std::int64_t(pair.blocks.size()));
    format::PutInt64(out.data() + 32, std::int64_t(ranges.size()));
    journal::Checksum head(salt);
    head.Add(out.data(), 56);
    format::PutInt64(out.data() + 56, head.Value());
    for (const auto& [offset, length] : ranges) {
        std::string range(24, '\0');
        format::PutInt64(range.data() + 8, offset);
        format::PutInt64(range.data() + 16, length);
        range += pair.table.substr(std::size_t(offset), std::size_t(length));
        journal::Checksum sum(salt);
        sum.Add(range.data(), range.size());
        char tail[8];
        format::PutInt64(tail, sum.Value());
        out += range + std::string(tail, 8);
    }
    return out;
}

struct EarlierCase {
    const char* name;
    // What happens to the files after the journal was written for them.
    std::function<void(PairBytes&)> afterwards;
    bool setAside;
};

class EarlierFormat : public ::testing::TestWithParam<EarlierCase> {};

TEST_P(EarlierFormat, IsAppliedOnlyWhereItChangesNothing) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    {
        HistoryStore a(dir.path(), Quick());
        BuildA(a);
    }
    const PairBytes before = ReadPair(dir.path());
    const std::string journal = EarlierJournal(before, {{16, 8}, {692, 1572}});
    PairBytes files = before;
    GetParam().afterwards(files);
    WritePair(dir.path(), files);
    test::TempDir::WriteFile(dir / "Date.edb-journal", journal);

    ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
    EXPECT_TRUE(ReadPair(dir.path()) == files) << "the files stay as they are";
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
    EXPECT_EQ(std::filesystem::exists(dir / "Date.edb-journal.orphan"), GetParam().setAside);
    if (GetParam().setAside) {
        EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb-journal.orphan"), journal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierFormat,
    ::testing::Values(
        // The crash came before the change touched the files: nothing to undo.
        EarlierCase{"FilesAsBefore", [](PairBytes&) {}, false},
        // The change had begun (or another pair lies there): its bytes cannot be told from a
        // foreign pair's, so nothing is written.
        EarlierCase{"ARangeChanged", [](PairBytes& p) { p.table[700] ^= 0x20; }, true},
        EarlierCase{"TheTableLonger", [](PairBytes& p) { p.table += std::string(1572, '\0'); },
                    true},
        EarlierCase{"TheBlockFileShorter", [](PairBytes& p) { p.blocks.resize(512); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel::history::testing
