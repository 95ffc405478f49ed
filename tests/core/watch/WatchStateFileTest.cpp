// The schedule's state file: where it lives, its text, what a damaged or foreign file gives,
// its atomic write, and that losing or damaging it never tells a change twice.
#include <sys/stat.h>
#include <unistd.h>

#include "StoredRecords.h"
#include "WatchTestSupport.h"
#include "core/watch/WatchStateFile.h"
#include "support/TempDir.h"

namespace tamsel::watch::testing {
namespace {

using namespace std::chrono_literals;
using test::G;
using test::TempDir;

// Builds a schedule whose fields all differ from their defaults, so a round trip that drops or
// swaps one shows up. Times count from `base`: changed at base, last try 60 s later, due 7200 s
// later. For example, base 1714950000 gives due 1714957200, the seventh field of the parcel line
// below.
ParcelSchedule Schedule(Text company, Text number, std::int64_t base) {
    return {.parcel = {std::move(company), std::move(number)},
            .lineMark = 0x0123456789abcdefULL,
            .changed = FromEpochSeconds(base),
            .lastTry = FromEpochSeconds(base + 60),
            .failures = 2,
            .due = FromEpochSeconds(base + 7200),
            .morningOffset = 900s};
}

TEST(WatchStateFileTest, ItLivesInTheUsersStateFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The XDG folder is used only when it is set, non-empty and absolute. Otherwise the path falls
    // back to the home's .local/state. A relative or missing home gives an empty path rather than
    // one relative to the working folder.
    const Case cases[] = {
        {"/x/state", "/home/u", "/x/state/tamsel/watch.ini"},
        {nullptr, "/home/u", "/home/u/.local/state/tamsel/watch.ini"},
        {"", "/home/u", "/home/u/.local/state/tamsel/watch.ini"},
        {"relative/state", "/home/u", "/home/u/.local/state/tamsel/watch.ini"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WatchStatePath(c.xdg, c.home), std::filesystem::path(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(WatchStateFileTest, TheTextIsOneLinePerRequestAndParcel) {
    WatchState state;
    state.recentRequests = {FromEpochSeconds(1714960800)};
    state.parcels = {Schedule(G("申通"), "268800000002", 1714950000)};
    // An absent last try must be written as "-" in its place, keeping the field count fixed.
    state.parcels[0].lastTry.reset();
    // Each parcel line holds the company's and the number's stored bytes as hex, two digits per
    // byte, so the 12-digit number becomes 24 hex digits. Then come the mark as 16 hex digits, the
    // changed time, the last try, the failure count, the due time, and the morning offset in
    // seconds. The file ends with "end".
    EXPECT_EQ(WatchStateText(state),
              "# The schedule of the automatic refresh: timing only, safe to delete.\n"
              "tamsel-watch 1\n"
              "request 1714960800\n"
              "parcel c9eacda8 323638383030303030303032 0123456789abcdef 1714950000 - 2 "
              "1714957200 900\n"
              "end\n");
}

TEST(WatchStateFileTest, EveryStateReadsBackAsItWasWritten) {
    WatchState state;
    state.recentRequests = {FromEpochSeconds(1714960800), FromEpochSeconds(1714960861)};
    // Hex writing is what lets blanks, "=", line breaks, a zero byte and an empty number pass
    // through a line-based format unchanged.
    state.parcels = {
        Schedule(G("申通"), "268800000002", 1714950000),
        // Bytes a line-based file must carry safely: blanks, "=", "]", "#", a line break,
        // a zero byte, and the empty text.
        Schedule(G("ＥＭＳ"), "a b=c]#\r\n", 1714950001),
        Schedule(std::string("x\0y", 3), "", 1714950002),
    };
    state.parcels[1].lastTry.reset();
    // 64 failures is the largest count that reads back; 65 is refused as damage below.
    state.parcels[2].failures = 64;
    // A mark of 1 must still be written as 16 digits with leading zeros, since a shorter mark
    // reads as damage.
    state.parcels[2].lineMark = 1;
    const StateFileRead read = ParseWatchState(WatchStateText(state));
    EXPECT_EQ(read.status, StateFileStatus::Ok);
    EXPECT_EQ(read.skippedLines, 0u);
    EXPECT_EQ(read.state.parcels, state.parcels);
    EXPECT_EQ(read.state.recentRequests, state.recentRequests);
}

TEST(WatchStateFileTest, ForeignOrDamagedTextIsToldApartAndGoodLinesSurvive) {
    const std::string header = "tamsel-watch 1\n";
    // A well-formed parcel line with the one-byte number "31" and no failures; the cases below
    // splice it into broken files.
    const std::string good =
        "parcel c9eacda8 31 0123456789abcdef 1714950000 1714950060 0 1714957200 900\n";
    const std::string end = "end\n";
    struct Case {
        const char* what;
        std::string text;
        StateFileStatus status;
        std::size_t parcels;
        std::size_t skipped;
    };
    // Text without the versioned header is NotStateFile, and a higher version is NewerVersion;
    // neither keeps any parcel. A missing "end" makes the file Damaged but keeps the lines read so
    // far. Each bad line, or line after "end", adds to skippedLines while the good lines around it
    // survive. A line is refused for bad or odd-length hex, a mark not 16 digits, failures outside
    // 0..64, an unreadable or out-of-range time, an offset past 86400, or two blanks in a row.
    const Case cases[] = {
        {"empty", "", StateFileStatus::NotStateFile, 0, 0},
        {"another file", "[常用查询]\nButton1=顺丰\n", StateFileStatus::NotStateFile, 0, 0},
        {"a later version", "tamsel-watch 2\n" + good + end, StateFileStatus::NewerVersion, 0, 0},
        {"a header without a version", "tamsel-watch\n" + good + end, StateFileStatus::NotStateFile,
         0, 0},
        {"comments and CR LF", "# x\r\n" + header + "\r\n# y\r\n" + good + "end\r\n",
         StateFileStatus::Ok, 1, 0},
        {"no line break at the end", header + good + "end", StateFileStatus::Ok, 1, 0},
        {"cut short", header + good, StateFileStatus::Damaged, 1, 0},
        {"cut within a line", header + good.substr(0, 40), StateFileStatus::Damaged, 0, 1},
        {"a line cut short", header + good + good.substr(0, 40) + "\n" + good + end,
         StateFileStatus::Damaged, 2, 1},
        {"lines after the end", header + good + end + good, StateFileStatus::Damaged, 1, 1},
        {"hex that is none", header + "parcel zz 31 0123456789abcdef 1 1 0 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"hex of odd length", header + "parcel c9e 31 0123456789abcdef 1 1 0 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"a short mark", header + "parcel 41 31 123456789abcdef 1 1 0 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"too many failures", header + "parcel 41 31 0123456789abcdef 1 1 65 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"negative failures", header + "parcel 41 31 0123456789abcdef 1 1 -1 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"a time that is none", header + "parcel 41 31 0123456789abcdef 1 x 0 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"a time past the year 9999",
         header + "parcel 41 31 0123456789abcdef 1 1 0 99999999999999 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"a time past the clock's years",
         header + "parcel 41 31 0123456789abcdef 1 1 0 7258118400 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"an offset past a day", header + "parcel 41 31 0123456789abcdef 1 1 0 1 86401\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"two blanks", header + "parcel 41 31  0123456789abcdef 1 1 0 1 0\n" + end,
         StateFileStatus::Damaged, 0, 1},
        {"a bad request", header + "request soon\nrequest 1714960800\n" + good + end,
         StateFileStatus::Damaged, 1, 1},
        {"an unknown line", header + "holiday 1\n" + good + end, StateFileStatus::Damaged, 1, 1},
        {"binary noise", header + std::string("\0\xFF\x01parcel\n", 10) + good + end,
         StateFileStatus::Damaged, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StateFileRead read = ParseWatchState(c.text);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.state.parcels.size(), c.parcels);
        EXPECT_EQ(read.skippedLines, c.skipped);
    }
}

TEST(WatchStateFileTest, TheFileIsWrittenWholeIntoAFolderMadeForIt) {
    TempDir dir;
    // XDG is given as an absolute folder under the temporary dir, so the home argument is never
    // used.
    const auto path = WatchStatePath((dir / "state").c_str(), "/nonexistent");
    // Before the first write there is no file, and reading reports Missing rather than an error.
    EXPECT_EQ(ReadWatchState(path).status, StateFileStatus::Missing);

    WatchState state;
    state.parcels = {Schedule(G("韵达"), "4300000000002", 1714950000)};
    // The write must create the missing tamsel folder itself.
    ASSERT_TRUE(WriteWatchState(path, state).ok());
    struct stat folder {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &folder), 0);
    // The folder is made readable only by its owner.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const StateFileRead read = ReadWatchState(path);
    EXPECT_EQ(read.status, StateFileStatus::Ok);
    EXPECT_EQ(read.state.parcels, state.parcels);
    // Only the file itself beside it: no temporary file left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

    // A write that cannot be made leaves the old file.
    const auto blocked = dir / "file" / "tamsel" / "watch.ini";
    // A regular file stands where the folder would be, so the folder cannot be created and the
    // write must report failure.
    TempDir::WriteFile(dir / "file", "a file where the folder would be");
    EXPECT_FALSE(WriteWatchState(blocked, state).ok());
}

TEST(WatchStateFileTest, OnlyARegularFileIsRead) {
    TempDir dir;
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a folder and a file one byte over kMaxStateFileBytes are all Unreadable. Only a
    // regular file of allowed size is parsed.
    EXPECT_EQ(ReadWatchState(fifo).status, StateFileStatus::Unreadable);  // and does not block
    EXPECT_EQ(ReadWatchState(dir.path()).status, StateFileStatus::Unreadable);
    const auto large = dir / "large";
    TempDir::WriteFile(large, std::string(kMaxStateFileBytes + 1, '#'));
    EXPECT_EQ(ReadWatchState(large).status, StateFileStatus::Unreadable);
    const auto foreign = dir / "foreign";
    TempDir::WriteFile(foreign, "[Desktop Entry]\n");
    // A readable file with other content is NotStateFile and yields no parcels, so the caller
    // starts from an empty schedule.
    const StateFileRead read = ReadWatchState(foreign);
    EXPECT_EQ(read.status, StateFileStatus::NotStateFile);
    EXPECT_TRUE(read.state.parcels.empty());
}

TEST(WatchStateFileTest, APlannersScheduleSurvivesARestart) {
    LocalZone zone(kChinaZone);
    SeededRandom random(5);
    const WallTime now = At("2024-05-06 10:00:00");
    std::vector<ParcelRecord> records;
    for (int i = 0; i < 5; ++i) {
        records.push_back(Record("申通", "26880000000" + std::to_string(i),
                                 {{LocalText(now - 1h * i), "运输中"}}));
    }
    // Five parcels whose newest lines are 0 to 4 hours old get planned by the first planner.
    WatchPlanner first(now - 1h, random);
    first.Sync(records, now);
    // Sending and then failing a refresh for one parcel gives the saved state a recent request and
    // a failure to carry, not just fresh schedules.
    first.MarkSent(KeyOf(records[2]), now);
    first.Record(KeyOf(records[2]), RefreshOutcome::Failed, now + 2s);

    TempDir dir;
    const auto path = dir / "watch.ini";
    ASSERT_TRUE(WriteWatchState(path, first.State()).ok());
    WatchPlanner second(now + 1min, random);
    // Restore comes before Sync. The equality below shows that Sync keeps the restored schedules
    // instead of drawing new ones from the shared random source.
    second.Restore(ReadWatchState(path).state, now + 1min);
    second.Sync(records, now + 1min);
    EXPECT_EQ(second.State().parcels, first.State().parcels);
    EXPECT_EQ(second.State().recentRequests, first.State().recentRequests);
}

// A change is told once. Then the state file is lost or damaged in each way a file can be,
// and a refresh that brings the same trace again tells nothing, while the next real change is
// told once: the decision reads the stored trace, not the schedule.
TEST(WatchStateFileTest, LosingOrDamagingTheFileNeverTellsAChangeTwice) {
    LocalZone zone(kChinaZone);
    const Line arrived{"2024-05-06 12:17:44", "快件已到达【云溪县集散点】"};
    const Line left{"2024-05-06 15:51:44", "快件已从【白鹭湾分拨中心】发出"};
    const Line signedLine{"2024-05-07 10:02:00", "已签收，签收人是：门卫老周"};
    // Each damage leaves a file that reads as something other than Ok: gone, empty, truncated,
    // noise, a newer version, or a folder in the file's place.
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
        damages = {
            {"deleted", [](const auto& p) { std::filesystem::remove(p); }},
            {"emptied", [](const auto& p) { TempDir::WriteFile(p, ""); }},
            {"cut in half",
             [](const auto& p) {
                 const std::string bytes = TempDir::ReadFile(p);
                 TempDir::WriteFile(p, bytes.substr(0, bytes.size() / 2));
             }},
            {"noise", [](const auto& p) { TempDir::WriteFile(p, std::string(300, '\xFF')); }},
            {"a later version", [](const auto& p) { TempDir::WriteFile(p, "tamsel-watch 9\n"); }},
            {"a folder",
             [](const auto& p) {
                 std::filesystem::remove(p);
                 std::filesystem::create_directory(p);
             }},
        };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        StoredHistory history;
        history.Add(Record("申通", "268800000002", {arrived}, "书"));
        // The state file lives inside the history's own folder, so each damage case starts from a
        // fresh one.
        const auto statePath = history.Folder() / "state" / "watch.ini";
        int told = 0;
        WallTime now = At("2024-05-06 16:00:00");
        // One refresh as the gui runs it: fetch (here: the given reply), decide, store, tell.
        const auto refresh = [&](WatchPlanner& planner, const std::vector<Line>& answer) {
            const std::vector<ParcelRecord> records = history.Records();
            planner.Sync(records, now);
            const auto due = planner.NextDue(now);
            ASSERT_TRUE(due);
            // The clock jumps to the due time, so the refresh happens when the planner chose.
            now = due->when;
            planner.MarkSent(due->parcel, now);
            const RefreshDecision decision =
                DecideRefresh(records.at(0), tracking::ReadQueryReply(ReplyWith(answer)));
            if (decision.write) {
                ASSERT_TRUE(history.Write(decision));
            }
            told += decision.notice ? 1 : 0;
            planner.Record(due->parcel, decision.outcome, now);
            // Syncing after the write lets a parcel that just became signed drop out of the
            // schedule before the state is saved.
            planner.Sync(history.Records(), now);
            WriteWatchState(statePath, planner.State());
        };

        SeededRandom random(11);
        {
            // The first planner lives in its own scope, starting from whatever the file holds; on
            // the first run that is nothing. The trace grows from one line to two, which is the
            // one change told.
            WatchPlanner planner(now, random);
            planner.Restore(ReadWatchState(statePath).state, now);
            refresh(planner, {left, arrived});
        }
        EXPECT_EQ(told, 1);

        damage(statePath);
        // Three hours on, a new planner restores from the damaged file, as after a restart.
        now += 3h;
        WatchPlanner planner(now, random);
        const StateFileRead read = ReadWatchState(statePath);
        EXPECT_NE(read.status, StateFileStatus::Ok);
        planner.Restore(read.state, now);
        // Nothing is told because DecideRefresh compares against the trace stored in the history,
        // which still holds both lines, whatever the schedule lost.
        refresh(planner, {left, arrived});
        EXPECT_EQ(told, 1);  // the same trace: nothing to tell
        refresh(planner, {signedLine, left, arrived});
        EXPECT_EQ(told, 2);  // the real change, once
        // Signed now: no longer watched, and the file keeps no schedule for it.
        EXPECT_FALSE(planner.NextDue(now + 48h));
        // With a folder at the path, the state cannot be read back as a file, so only the other
        // damages check its parcels.
        if (std::string(what) != "a folder") {
            EXPECT_TRUE(ReadWatchState(statePath).state.parcels.empty());
        }
    }
}

}  // namespace
}  // namespace tamsel::watch::testing
