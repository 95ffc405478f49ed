// The history store's operations on real files: add, update, remark, reload, trace, delete,
// file creation and reset.
#include <unistd.h>

#include "StoreFixture.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using test::G;

// The fixture has already created the pair; Ensure recreates only the removed Date.edt from the
// empty block image and leaves the changed table as it is.
TEST_F(StoreTest, EnsureCreatesBothFilesFromTheEmptyImagesAndKeepsExistingOnes) {
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), std::string(EmptyTableTemplate()));
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), std::string(EmptyBlockTemplate()));
    Add("1", "SF");
    const auto table = test::TempDir::ReadFile(dir / "Date.edb");
    std::filesystem::remove(dir / "Date.edt");
    store.EnsureHistoryFiles();
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), table);  // untouched
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), std::string(EmptyBlockTemplate()));
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(StoreTest, AnEmptyStoreGivesAnEmptyList) {
    EXPECT_TRUE(Entries().empty());
}

TEST_F(StoreTest, EntriesShowRemarkSignedStateNumberAndCompany) {
    // Positions start at 1 for the first record.
    EXPECT_EQ(Add("111", "SF").position, 1);
    Add("222", G("顺丰"), "t1\r\nt2\r\n", G("运输中\r\n签收人:门卫\r\n"), G("书"));
    Add("333", "YT", "t\r\n", G("已签收\r\n"), "");
    // Each entry reads remark(state)-number-company; an empty remark shows the placeholder label,
    // and descriptions with a signing line show the signed state.
    EXPECT_EQ(Entries(), (std::vector<Text>{G("双击备注(未签收)-111-SF"), G("书(已签收)-222-顺丰"),
                                            G("双击备注(未签收)-333-YT")}));
    // Each Add counts as one change.
    EXPECT_EQ(changes, 3);
}

TEST_F(StoreTest, UpdateRewritesTheTraceAndKeepsTheRemark) {
    Add("111", "SF");
    Add("222", "YT", "", "", G("妈妈的"));
    const auto entries = Entries();
    // The padded search text still finds 222, at position 2.
    const int position = FindHistoryEntry(entries, " 222 ");
    ASSERT_EQ(position, 2);
    const auto result = Update("222", G("ＹＴ"), "t1\r\n", G("并签收\r\n"), position);
    EXPECT_EQ(result.outcome, WriteOutcome::Written);
    EXPECT_EQ(result.position, 2);
    // The remark stays while the company and trace come from the update.
    EXPECT_EQ(Entries()[1], G("妈妈的(已签收)-222-ＹＴ"));
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(StoreTest, UpdateFromAStaleListFindsTheRecordByNumber) {
    Add("111", "SF");
    Add("222", "YT");
    Add("333", "ZT");
    // After the delete, the position found here points at 222, so Update must find 333 by its
    // number and report its new position 2; a number that is not stored gives RecordGone.
    const int stalePosition = FindHistoryEntry(Entries(), "333");  // 3
    Delete({"111"});
    EXPECT_EQ(Update("333", "ZT", "t\r\n", "d\r\n", stalePosition).position, 2);
    EXPECT_EQ(Trace("333").size(), 1u);
    EXPECT_TRUE(Trace("222").empty());  // the record now at the old position is untouched
    EXPECT_EQ(Update("444", "ZT", "t\r\n", "d\r\n", 1).outcome, WriteOutcome::RecordGone);
}

TEST_F(StoreTest, ANumberStoredTwiceShowsBothTracesAndIsDeletedTwice) {
    Add("777", "SF", "a1\r\na2\r\n", "d1\r\nd2\r\n");
    Add("888", "YT", "x\r\n", "y\r\n");
    Add("777", "ZT", "b1\r\n", "e1\r\n");
    // Both records numbered 777 give their rows in stored order: a1 and a2 from the first, then
    // b1.
    const auto rows = Trace("777");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].time, "a1");
    EXPECT_EQ(rows[1].description, "d2");
    EXPECT_EQ(rows[2].time, "b1");
    EXPECT_EQ(rows[2].description, "e1");

    // Deleting by number removes both records that share it.
    const auto deleted = Delete({EntryNumberOf(Entries()[0])});
    EXPECT_TRUE(deleted.status.ok());
    EXPECT_EQ(deleted.removed, 2);
    EXPECT_EQ(Entries(), (std::vector<Text>{G("双击备注(未签收)-888-YT")}));
    // 777's last two blocks were cut off the end; its first two wait on the free list.
    const auto blocks = test::TempDir::ReadFile(dir / "Date.edt");
    // After the cut the block file holds five 512-byte blocks.
    EXPECT_EQ(blocks.size(), 512u * 5);
    EXPECT_EQ(At32(blocks, 20), 2);
}

TEST_F(StoreTest, DeletingTheLastTwoOfFourKeepsTheOthersInOrder) {
    for (const char* n : {"1", "2", "3", "4"}) {
        Add(n, "SF", "t\r\n", "d\r\n");
    }
    const int before = changes;
    EXPECT_EQ(Delete({"3", "4"}).removed, 2);
    // Deleting two records is still a single change.
    EXPECT_EQ(changes, before + 1);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(EntryNumberOf(entries[0]), "1");
    EXPECT_EQ(EntryNumberOf(entries[1]), "2");
}

// An empty delete writes no byte of the table yet still counts one change for the rebuild.
TEST_F(StoreTest, DeletingWithNothingCheckedChangesNothingButStillRebuilds) {
    Add("1", "SF");
    const auto table = test::TempDir::ReadFile(dir / "Date.edb");
    const int before = changes;
    EXPECT_EQ(Delete({}).removed, 0);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), table);
}

TEST_F(StoreTest, TraceRowsStopAtTheLastDescriptionLine) {
    Add("5", "SF", "t1\r\nt2\r\nt3\r\n", "d1\r\n");
    // The rows follow the time lines: three times with one description line give three rows, the
    // last two with empty descriptions.
    const auto rows = Trace("5");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].description, "d1");
    EXPECT_EQ(rows[2].description, "");
}

TEST_F(StoreTest, ARemarkWithADashBreaksTheEntry) {
    Add("123", "SF", "t\r\n", "d\r\n");
    // The remark's dash adds a separator to the entry, so it no longer splits, EntryNumberOf gives
    // something other than 123, and the lookups, trace and delete below find nothing.
    const auto saved = SaveRemark(G("给-妈妈"), 1, Entries()[0]);
    EXPECT_EQ(saved.outcome, WriteOutcome::Written);
    const auto entry = Entries()[0];
    EXPECT_EQ(entry, G("给-妈妈(未签收)-123-SF"));
    EXPECT_FALSE(SplitHistoryEntry(entry).has_value());
    EXPECT_NE(EntryNumberOf(entry), "123");
    EXPECT_EQ(FindHistoryEntry(Entries(), "123"), -1);
    EXPECT_TRUE(Trace(EntryNumberOf(entry)).empty());
    EXPECT_EQ(Delete({EntryNumberOf(entry)}).removed, 0);
    // The remark dialog can still mend it: the record still shows the entry it opened on.
    EXPECT_EQ(SaveRemark("", 1, entry).outcome, WriteOutcome::Written);
    EXPECT_EQ(Entries()[0], G("双击备注(未签收)-123-SF"));
}

TEST_F(StoreTest, TheRemarkGoesIntoTheRememberedRecordAfterTheListMoved) {
    Add("111", "SF");
    Add("222", "YT");
    Add("333", "ZT");
    const auto opened = Entries()[2];  // the dialog opens on 333 at position 3
    Delete({"111"});                   // a rebuild moves 333 to position 2
    // The remark is matched through the entry text the dialog opened on, not the stale position 3,
    // and lands on 333 at its new position 2.
    const auto saved = SaveRemark(G("礼物"), 3, opened);
    EXPECT_EQ(saved.outcome, WriteOutcome::Written);
    EXPECT_EQ(saved.position, 2);
    EXPECT_EQ(Entries(),
              (std::vector<Text>{G("双击备注(未签收)-222-YT"), G("礼物(未签收)-333-ZT")}));

    Delete({"333"});
    // Once 333 is gone the remembered entry matches no record, the remark is refused, and the list
    // stays as it was.
    const auto refused = SaveRemark(G("礼物"), 2, opened);
    EXPECT_EQ(refused.outcome, WriteOutcome::RecordGone);
    EXPECT_EQ(Entries(), (std::vector<Text>{G("双击备注(未签收)-222-YT")}));
}

TEST_F(StoreTest, RemarksAreCutAt500BytesAndEmptyShowsTheLabelAgain) {
    Add("1", "SF");
    // A 600-byte remark is stored as its first 500 bytes.
    SaveRemark(std::string(600, 'r'), 1, Entries()[0]);
    EXPECT_EQ(RemarkPrefillOf(Entries()[0]), std::string(500, 'r'));
    SaveRemark("", 1, Entries()[0]);
    EXPECT_EQ(Entries()[0], G("双击备注(未签收)-1-SF"));
}

TEST_F(StoreTest, TheStoreIsOpenedByItsFullPathWhateverTheCurrentDirectory) {
    test::TempDir elsewhere;
    // The decoy folder becomes the current directory; its table must still read
    // HistoryTableHead(0, 1) afterwards, so the Add went to the store's own folder.
    WriteEmptyHistory(elsewhere.path());  // a decoy pair in the current directory
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    Add("1", "SF");
    const auto entries = Entries();
    std::filesystem::current_path(before);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(test::TempDir::ReadFile(elsewhere / "Date.edb"), HistoryTableHead(0, 1));
}

TEST_F(StoreTest, WithoutFilesNothingHappensButTheListIsStillRebuilt) {
    std::filesystem::remove(dir / "Date.edt");
    // With Date.edt missing, Add fails with NotFound, but the change count still rises by one for
    // the rebuild, the reload reports an error with no entries, and the table keeps its empty
    // image.
    const auto result = Add("1", "SF");
    EXPECT_EQ(result.outcome, WriteOutcome::Failed);
    EXPECT_EQ(result.status.error, Error::NotFound);
    EXPECT_EQ(changes, 1);
    ListResult list;
    store.ReloadHistoryList([&](const ListResult& r) { list = r; });
    EXPECT_TRUE(list.entries.empty());
    EXPECT_FALSE(list.status.ok());
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), std::string(EmptyTableTemplate()));
}

TEST_F(StoreTest, ResetKeepsThePreviousPairAsBackups) {
    Add("1", "SF", "t\r\n", "d\r\n");
    const auto table = test::TempDir::ReadFile(dir / "Date.edb");
    const auto blocks = test::TempDir::ReadFile(dir / "Date.edt");
    // A backup already there is overwritten by the reset.
    test::TempDir::WriteFile(dir / "Date.edb.bak", "older backup");
    FilesResult reset;
    store.ResetHistoryFiles([&](const FilesResult& r) { reset = r; });
    ASSERT_TRUE(reset.status.ok()) << reset.status.detail;
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), std::string(EmptyTableTemplate()));
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), std::string(EmptyBlockTemplate()));
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb.bak"), table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt.bak"), blocks);
    EXPECT_TRUE(Entries().empty());
    // Undoing it by hand brings the history back.
    std::filesystem::rename(dir / "Date.edb.bak", dir / "Date.edb");
    std::filesystem::rename(dir / "Date.edt.bak", dir / "Date.edt");
    EXPECT_EQ(Entries().size(), 1u);
}

}  // namespace
}  // namespace tamsel::history::testing
