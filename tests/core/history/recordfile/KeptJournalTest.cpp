// The journal file is kept between changes: each commit overwrites its header with the idle
// mark instead of removing it. An idle journal is never rolled back, whatever lies beside it;
// a journal that a stopped change left in the kept file (with bytes of a longer, earlier
// change after it) is rolled back as ever; its name is made durable once, also when a change
// without syncs made the file; a long one is cut back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FileSeams.h"
#include "HandBuilt.h"
#include "StoreScript.h"
#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/StoreLock.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using std::chrono::milliseconds;

RecordFileEngine::Options With(Durability durability, FileFaults* faults = nullptr) {
    return {milliseconds(500), durability, faults};
}

std::filesystem::path JournalIn(const std::filesystem::path& dir) {
    return dir / "Date.edb-journal";
}

Status Add(RecordFileEngine& engine, const std::string& number, std::size_t traceBytes) {
    const std::string times(traceBytes, char('a' + number.size() % 26));
    const std::array<FieldValue, 2> values = {{{field::kNumber, number}, {field::kTimes, times}}};
    return engine.AppendRecord(values);
}

// Refuses the first journal write of a change (so the change fails and removes its journal),
// and looks at the journal's path before every write to the table.
class RefuseOneJournal final : public FileFaults {
  public:
    explicit RefuseOneJournal(std::filesystem::path journal) : journal_(std::move(journal)) {}
    std::int64_t BeforeChange(const FileChange& change) override {
        if (change.kind != FileChange::Kind::Write) {
            return change.size;
        }
        if (refuse && change.path == journal_ && change.size > journal::kIdleBytes) {
            refuse = false;
            return -1;
        }
        if (change.path.filename() == "Date.edb") {
            beforeTableWrites.push_back(JournalStateAt(journal_));
        }
        return change.size;
    }
    void Torn(const FileChange&) override {}

    bool refuse = true;
    std::vector<JournalState> beforeTableWrites;

  private:
    std::filesystem::path journal_;
};

class KeptJournal : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteEmptyHistory(dir.path());
        RecordFileEngine engine;
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
        ASSERT_TRUE(Add(engine, "FIRST", 1500).ok());
        ASSERT_TRUE(Add(engine, "SECOND", 300).ok());
    }
    std::string Name() const { return (dir.path() / "Date").string(); }

    test::TempDir dir;
};

TEST_F(KeptJournal, StaysIdleAfterACommitAndIsNotRolledBack) {
    const std::string journal = test::TempDir::ReadFile(JournalIn(dir.path()));
    ASSERT_GE(journal.size(), std::size_t(journal::kIdleBytes));
    EXPECT_EQ(journal.substr(0, 8), std::string(8, '\0'));
    // Made by a change with syncs, which synced its directory.
    EXPECT_EQ(journal.substr(8, 8), journal::kNamedDurably);
    EXPECT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Idle);

    const PairBytes committed = ReadPair(dir.path());
    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    ASSERT_TRUE(engine.GoTo(2).ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "SECOND");
    engine.CloseAllStores();
    EXPECT_TRUE(ReadPair(dir.path()) == committed);
    EXPECT_EQ(test::TempDir::ReadFile(JournalIn(dir.path())), journal);
}

// A pair copied over the files (a backup restored) beside an idle journal: the files stay
// exactly as copied, nothing is set aside, and the next change works as usual.
TEST_F(KeptJournal, AnIdleJournalBesideAnotherPairIsHarmless) {
    test::TempDir other;
    WriteEmptyHistory(other.path());
    {
        RecordFileEngine engine(With(Durability::NoSync));
        ASSERT_TRUE(engine.OpenStore((other.path() / "Date").string()).ok());
        ASSERT_TRUE(Add(engine, "OTHER", 40).ok());
    }
    const PairBytes copied = ReadPair(other.path());
    WritePair(dir.path(), copied);

    std::vector<SetAsideJournal> told;
    RecordFileEngine::Options options = With(Durability::Full);
    options.onSetAside = [&](const SetAsideJournal& j) { told.push_back(j); };
    RecordFileEngine engine(options);
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    EXPECT_EQ(engine.ReadField(field::kNumber).value, "OTHER");
    EXPECT_TRUE(ReadPair(dir.path()) == copied);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal.orphan"));
    ASSERT_TRUE(Add(engine, "NEXT", 10).ok());
    engine.CloseAllStores();
    EXPECT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Idle);
}

// A change stopped before its mark, written into the kept file over a longer journal: what
// follows its last range belongs to the earlier change, and the journal is rolled back.
TEST_F(KeptJournal, AChangeStoppedBeforeItsMarkIsRolledBack) {
    const auto longJournal = std::filesystem::file_size(JournalIn(dir.path()));
    const PairBytes before = ReadPair(dir.path());
    {
        // The journal's ranges are written; the first change of the files goes through and
        // the mark (the third change) is refused, as a crash would stop them.
        RefuseFrom refuse(3);
        RecordFileEngine engine(With(Durability::NoSync, &refuse));
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
        ASSERT_TRUE(engine.GoTo(2).ok());
        EXPECT_FALSE(engine.WriteField(field::kRemark, "R").ok());
    }
    ASSERT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Hot);
    EXPECT_EQ(std::filesystem::file_size(JournalIn(dir.path())), longJournal);
    ASSERT_FALSE(ReadPair(dir.path()) == before);

    RecordFileEngine engine;
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    EXPECT_TRUE(ReadPair(dir.path()) == before);
    EXPECT_FALSE(std::filesystem::exists(JournalIn(dir.path())));
}

// The idle mark of a journal made by a change without syncs does not claim a durable name;
// the first change with syncs then syncs the directory (once), and says so in its mark.
TEST_F(KeptJournal, AJournalMadeWithoutSyncsGetsItsNameSyncedOnce) {
    std::filesystem::remove(JournalIn(dir.path()));
    {
        RecordFileEngine engine(With(Durability::NoSync));
        ASSERT_TRUE(engine.OpenStore(Name()).ok());
        ASSERT_TRUE(Add(engine, "QUICK", 10).ok());
    }
    EXPECT_EQ(test::TempDir::ReadFile(JournalIn(dir.path())).substr(0, 16), std::string(16, '\0'));
    auto directorySyncs = [&](int n) {
        RecordChanges changes;
        RecordFileEngine engine(With(Durability::Full, &changes));
        EXPECT_TRUE(engine.OpenStore(Name()).ok());
        changes.Clear();
        EXPECT_TRUE(Add(engine, "N" + std::to_string(n), 10).ok());
        int syncs = 0;
        for (std::size_t i = 0; i < changes.kinds.size(); ++i) {
            syncs += changes.kinds[i] == 'S' && changes.files[i].empty() ? 1 : 0;
        }
        return syncs;
    };
    EXPECT_EQ(directorySyncs(1), 1);
    EXPECT_EQ(test::TempDir::ReadFile(JournalIn(dir.path())).substr(8, 8), journal::kNamedDurably);
    EXPECT_EQ(directorySyncs(2), 0);
}

// A large change leaves no large journal: it is cut back once the change is committed.
TEST_F(KeptJournal, ALongJournalIsCutBack) {
    const std::size_t big = 3 * std::size_t(journal::kKeptJournalBytes);
    RecordFileEngine engine(With(Durability::NoSync));
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    ASSERT_TRUE(engine.WriteField(field::kTimes, std::string(big, 'a')).ok());
    RecordChanges changes;
    {
        RecordFileEngine rewriting(With(Durability::NoSync, &changes));
        ASSERT_TRUE(rewriting.OpenStore(Name()).ok());
        ASSERT_TRUE(rewriting.WriteField(field::kTimes, std::string(big, 'b')).ok());
        EXPECT_EQ(rewriting.ReadField(field::kTimes).value, std::string(big, 'b'));
    }
    EXPECT_EQ(changes.kinds.back(), 'T') << changes.kinds;  // the journal was longer
    EXPECT_EQ(std::filesystem::file_size(JournalIn(dir.path())),
              std::uintmax_t(journal::kKeptJournalBytes));
    EXPECT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Idle);
}

// The recovery (and so the start of the program and the tool's check) tidies an idle journal
// away and leaves the files as they are.
// The exclusive lock opens the idle journal for the change that follows. Held across calls, it
// serves one change only: a change that failed removed the journal, and the next one must
// write a new one at its path (else a crash in it could not be rolled back).
TEST_F(KeptJournal, AfterAFailedChangeUnderTheSameLockTheNextWritesItsJournalInPlace) {
    RefuseOneJournal seam(JournalIn(dir.path()));
    RecordFileEngine engine(With(Durability::Full, &seam));
    ASSERT_TRUE(engine.OpenStore(Name()).ok());
    ASSERT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Idle);
    ASSERT_TRUE(engine.LockStore(LockMode::Exclusive).ok());
    EXPECT_FALSE(Add(engine, "THIRD", 200).ok());
    EXPECT_FALSE(seam.refuse);
    EXPECT_TRUE(seam.beforeTableWrites.empty());
    EXPECT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::None);
    ASSERT_TRUE(Add(engine, "FOURTH", 200).ok());
    engine.UnlockStore();

    ASSERT_FALSE(seam.beforeTableWrites.empty());
    for (const JournalState state : seam.beforeTableWrites) {
        EXPECT_EQ(state, JournalState::Hot);
    }
    EXPECT_EQ(JournalStateAt(JournalIn(dir.path())), JournalState::Idle);
    engine.CloseAllStores();
    RecordFileEngine reader;
    ASSERT_TRUE(reader.OpenStore(Name()).ok());
    EXPECT_EQ(reader.RecordCount().value, 3);
    ASSERT_TRUE(reader.GoTo(3).ok());
    EXPECT_EQ(reader.ReadField(field::kNumber).value, "FOURTH");
}

TEST_F(KeptJournal, TheRecoveryRemovesAnIdleJournal) {
    const PairBytes committed = ReadPair(dir.path());
    ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
    EXPECT_FALSE(std::filesystem::exists(JournalIn(dir.path())));
    EXPECT_TRUE(ReadPair(dir.path()) == committed);
}

}  // namespace
}  // namespace tamsel::history::testing
