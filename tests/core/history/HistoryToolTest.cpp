// The tamsel-history tool, run as a program: usage, check, dump and export.
#include "StoreFixture.h"
#include "ToolRunner.h"

namespace tamsel::history::testing {
namespace {

using test::G;

// Each list is malformed: no command, an unknown command, an extra folder, or export without
// --json or with another format. Each must print the usage and exit with 2, the code kept for
// usage errors.
TEST(HistoryTool, BadArgumentsShowTheUsageAndExitWithTwo) {
    for (const char* arguments : {"", "check a b", "export /tmp", "export /tmp --xml", "export",
                                  "frob /tmp", "frob", "repair a b", "dump a b"}) {
        const auto run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.output.find("usage: tamsel-history dump [DIR]"), std::string::npos)
            << arguments;
    }
}

// The store's own files must pass. 1200 bytes of times take three 500-byte blocks, so after both
// adds the file holds the header block plus 3 + 1 + 1 + 1 data blocks, 7 in all. Shortening record
// 1's times to one block keeps the total at 7 and leaves 2 free.
TEST_F(StoreTest, CheckAcceptsWhatTheStoreWrites) {
    EXPECT_EQ(RunTool("check " + Quoted(dir.path())).output, "ok: 0 records, 1 blocks (0 free)\n");
    Add("1", "SF", std::string(1200, 't'), "d\r\n");
    Add("2", "SF", "t\r\n", "d\r\n");
    Update("1", "SF", "short", "d\r\n", 1);  // frees two blocks in the middle
    const auto run = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ok: 2 records, 7 blocks (2 free)\n");
}

// One way to spoil the hand-built pair, and what check and repair must make of it. A repairable
// case exits with 3 and a "repairable: " report, any other with 1 and "damage: ".
struct Damage {
    const char* name;
    std::function<void(std::string& table, std::string& blocks)> apply;
    const char* named;     // what the report must name
    bool repairable;       // what a crash of the in-place engine leaves, and repair mends
    bool salvaged = true;  // the tool's repair ends with a sound pair
};

// Record 1: 时间 in blocks 1 -> 2, 内容 in block 3; block 4 is free.
void SoundPair(std::string& table, std::string& blocks) {
    // Count 2 and next id 3 fit ids 1 and 2. Record 2 uses block 0 for both values; block 0 is the
    // header, so it starts no chain.
    table = HistoryTableHead(2, 3) + HistoryRecord(1, "A", "", 1, 3, "") +
            HistoryRecord(2, "B", "", 0, 0, "");
    // Total 5 counts the header and data blocks 1 to 4, and the free list holds only block 4.
    // Block 1 is full and links on to block 2, whose used count of 1 ends the chain.
    blocks = BlockHead(5, 1, 4) + DataBlock(0, 2, std::string(500, 'x')) + DataBlock(1, 0, "y") +
             DataBlock(0, 0, "z") + FreeBlock(0, 0);
}

// Written from the layout alone, so the check is held to the byte layout and not only to what the
// engine writes.
TEST(HistoryTool, CheckAcceptsAPairBuiltByHand) {
    test::TempDir dir;
    std::string table;
    std::string blocks;
    SoundPair(table, blocks);
    test::TempDir::WriteFile(dir / "Date.edb", table);
    test::TempDir::WriteFile(dir / "Date.edt", blocks);
    const auto run = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ok: 2 records, 5 blocks (1 free)\n");
}

class CheckFindsDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckFindsDamage, TellsRepairableFromDamageNamingIt) {
    test::TempDir dir;
    std::string table;
    std::string blocks;
    SoundPair(table, blocks);
    GetParam().apply(table, blocks);
    test::TempDir::WriteFile(dir / "Date.edb", table);
    // A damage that empties the block bytes leaves no Date.edt at all.
    if (!blocks.empty()) {
        test::TempDir::WriteFile(dir / "Date.edt", blocks);
    }
    const auto run = RunTool("check " + Quoted(dir.path()));
    EXPECT_EQ(run.exitCode, GetParam().repairable ? 3 : 1) << run.output;
    // rfind with position 0 tests that the output starts with the prefix.
    EXPECT_EQ(run.output.rfind(GetParam().repairable ? "repairable: " : "damage: ", 0), 0u)
        << run.output;
    EXPECT_NE(run.output.find(GetParam().named), std::string::npos) << run.output;

    // The tool's repair keeps the pair as it was, then mends it (unless it cannot open it).
    const auto repair = RunTool("repair " + Quoted(dir.path()));
    // When salvaged, repair first copies both files to .before-repair byte for byte, and the check
    // must pass afterwards. Otherwise it exits with 1 and nothing more is checked.
    EXPECT_EQ(repair.exitCode, GetParam().salvaged ? 0 : 1) << repair.output;
    if (GetParam().salvaged) {
        EXPECT_NE(repair.output.find("\nok: "), std::string::npos) << repair.output;
        EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb.before-repair"), table);
        EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt.before-repair"), blocks);
        EXPECT_EQ(RunTool("check " + Quoted(dir.path())).exitCode, 0);
    }
}

// Offsets follow HandBuilt.h. The table header is 116 bytes and each descriptor 72, so 116 + 72 +
// 24 is field 2's offset value. Record 2 starts at 692 + 1572, and its 内容 block number is 1008
// further on. In the block file, block n starts at n * 512; the header's total is at 16, free
// count at 20 and free head at 24. A block's next link is at +4 and its used count at +8.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckFindsDamage,
    ::testing::Values(
        Damage{"ForeignTable", [](std::string& t, std::string&) { t[1] = 'X'; },
               "not a record table", false, false},
        Damage{"OverlappingSlots", [](std::string& t, std::string&) { Put32(t, 116 + 72 + 24, 300); },
               "field 2: slot overlaps field 1", false, false},
        Damage{"NewerVersion", [](std::string& t, std::string&) { Put32(t, 4, 0x20000); }, "newer",
               false, false},
        Damage{"CountTooLarge", [](std::string& t, std::string&) { Put32(t, 16, 3); },
               "record count 3", true},
        Damage{"PartialRecord", [](std::string& t, std::string&) { t += "xx"; },
               "after the last record", true},
        Damage{"IdTwice", [](std::string& t, std::string&) { Put32(t, 692 + 1572, -1); },
               "used twice", true},
        Damage{"IdNotBelowNextId", [](std::string& t, std::string&) { Put32(t, 20, 2); },
               "next id 2", true},
        Damage{"MissingBlockFile", [](std::string&, std::string& b) { b.clear(); },
               "Date.edt: cannot be read", false, false},
        Damage{"TotalDiffers", [](std::string&, std::string& b) { Put32(b, 16, 6); }, "total 6",
               true},
        Damage{"PartialBlock", [](std::string&, std::string& b) { b += "x"; },
               "whole number of blocks", true},
        Damage{"ChainLoops", [](std::string&, std::string& b) { Put32(b, 512 + 4, 1); }, "loops",
               false},
        Damage{"ChainBeyondTotal", [](std::string&, std::string& b) { Put32(b, 512 + 4, 9); },
               "block 9", false},
        Damage{"UnusedBlockInAChain", [](std::string&, std::string& b) { Put32(b, 512 * 2 + 8, 0); },
               "used count 0", false},
        Damage{"BrokenPrevLink", [](std::string&, std::string& b) { Put32(b, 512 * 2, 3); },
               "previous block 3", true},
        Damage{"ShortMiddleBlock", [](std::string&, std::string& b) { Put32(b, 512 + 8, 20); },
               "used count 20", true},
        Damage{"DirtyTail", [](std::string&, std::string& b) { b[512 * 3 + 12 + 5] = 'q'; },
               "not zero", true},
        Damage{"SharedBlock", [](std::string& t, std::string&) { Put32(t, 692 + 1572 + 1008, 3); },
               "already belongs to another value", true},
        Damage{"FreeCountDiffers", [](std::string&, std::string& b) { Put32(b, 20, 2); },
               "free count 2", true},
        Damage{"FreeBlockInUse", [](std::string&, std::string& b) { Put32(b, 24, 3); },
               "free block 3", true},
        Damage{"OrphanBlock",
               [](std::string&, std::string& b) {
                   // With the free list emptied, block 4 is in no chain and on no list.
                   Put32(b, 20, 0);
                   Put32(b, 24, 0);
               },
               "block 4 belongs to no value", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A second engine on the same files marks record 2 deleted; it is destroyed at the end of its
// scope, before the tool runs. The dump must show that record's id negated as -2, print an empty
// remark as 双击备注, and pair each time line with the description at the same place.
TEST_F(StoreTest, DumpShowsEveryRecordWithItsTraceAsUtf8) {
    Add("SF100", G("顺丰"), "08:00\r\n09:00\r\n", G("已揽收\r\n签收人:门卫\r\n"));
    Add("YT200", "YT", "", "", G("给妈妈"));
    {
        RecordFileEngine engine;
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        ASSERT_TRUE(engine.GoTo(2).ok());
        ASSERT_TRUE(engine.MarkDeleted().ok());
    }
    const auto run = RunTool("dump " + Quoted(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "2 records\n"
              "record 1  id 1\n"
              "  单号: SF100\n"
              "  公司: 顺丰\n"
              "  备注: 双击备注\n"
              "  列表项: 双击备注(已签收)-SF100-顺丰\n"
              "  时间 / 内容:\n"
              "    08:00  已揽收\n"
              "    09:00  签收人:门卫\n"
              "record 2  id -2  deleted\n"
              "  单号: YT200\n"
              "  公司: YT\n"
              "  备注: 给妈妈\n"
              "  列表项: 给妈妈(未签收)-YT200-YT\n"
              "  时间 / 内容:\n");
}

TEST_F(StoreTest, ExportWritesEscapedJson) {
    Add("SF1", G("顺丰"), "08:00\r\n", G("已签收\r\n"),
        std::string("say \"hi\"\\\x01\t") + G("好"));
    const auto run = RunTool("export " + Quoted(dir.path()) + " --json");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "{\"records\": [\n"
              "  {\"position\": 1, \"id\": 1, \"deleted\": false, \"number\": \"SF1\", "
              "\"company\": \"顺丰\", \"remark\": \"say \\\"hi\\\"\\\\\\u0001\\t好\", "
              "\"trace\": [{\"time\": \"08:00\", \"description\": \"已签收\"}]}\n"
              "]}\n");
}

// A history in `dir` with one record, the number `number`.
void StoreOneRecord(const std::filesystem::path& dir, const std::string& number) {
    // Makes the folder and an empty pair of history files, then adds one record. The result
    // callback must report it written.
    std::filesystem::create_directories(dir);
    HistoryStore store(dir);
    store.EnsureHistoryFiles();
    WriteResult result;
    store.AddHistoryRecord(number, "SF", "", "", G("双击备注"),
                           [&](const WriteResult& r) { result = r; });
    ASSERT_EQ(result.outcome, WriteOutcome::Written);
}

// Without a folder the tool reads the files where the program keeps them: beside the program
// for a copy in a folder it may write, in the user's data folder for an installed tree.
TEST(HistoryTool, WithoutAFolderReadsWhereTheProgramKeepsItsFiles) {
    // Each copy of the tool sits beside an empty file named tamsel. The installed copy also has
    // usr/share/tamsel beside its bin folder. The cases show it then reads XDG_DATA_HOME/tamsel,
    // or else HOME/.local/share/tamsel, while the portable copy reads its own folder.
    test::TempDir root;
    namespace fs = std::filesystem;
    // A portable copy: the tool beside the program, both in one folder.
    const fs::path portable = root / "portable";
    // An installed tree: bin/ with share/tamsel/ beside it.
    const fs::path installed = root / "usr" / "bin";
    fs::create_directories(root / "usr" / "share" / "tamsel");
    for (const fs::path& folder : {portable, installed}) {
        fs::create_directories(folder);
        fs::copy_file(TAMSEL_HISTORY_TOOL, folder / "tamsel-history");
        test::TempDir::WriteFile(folder / "tamsel", "");
    }
    StoreOneRecord(portable, "BESIDE1");
    StoreOneRecord(root / "data" / "tamsel", "XDG1");
    StoreOneRecord(root / "home" / ".local" / "share" / "tamsel", "HOME1");

    const std::string xdg = "XDG_DATA_HOME=" + Quoted(root / "data");
    const std::string home = "HOME=" + Quoted(root / "home");
    struct Case {
        fs::path folder;
        std::string environment;
        std::string number;
    } cases[] = {
        {portable, xdg + " " + home, "BESIDE1"},
        {installed, xdg + " " + home, "XDG1"},
        {installed, "-u XDG_DATA_HOME " + home, "HOME1"},
        {installed, "XDG_DATA_HOME=relative " + home, "HOME1"},
    };
    // A relative XDG_DATA_HOME is passed over just like an unset one, so both fall back to HOME.
    // Dump, check and export must all find the chosen folder's one record.
    for (const Case& c : cases) {
        const std::string tool = "env " + c.environment + " " + Quoted(c.folder / "tamsel-history");
        const auto dump = RunCommand(tool + " dump");
        EXPECT_EQ(dump.exitCode, 0) << tool << "\n" << dump.output;
        EXPECT_NE(dump.output.find("单号: " + c.number), std::string::npos) << tool << "\n"
                                                                            << dump.output;
        EXPECT_EQ(RunCommand(tool + " check").exitCode, 0) << tool;
        const auto json = RunCommand(tool + " export --json");
        EXPECT_NE(json.output.find("\"number\": \"" + c.number + "\""), std::string::npos)
            << tool << "\n"
            << json.output;
    }

    // With both variables unset, the installed copy has nowhere to look: it must exit with 1 and
    // name HOME.
    const auto nowhere = RunCommand("env -u XDG_DATA_HOME -u HOME " +
                                    Quoted(installed / "tamsel-history") + " dump");
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_NE(nowhere.output.find("HOME"), std::string::npos) << nowhere.output;
}

// An empty folder has no history files. Dump and check must exit with 1, not the usage code 2, and
// export must also report "file not found".
TEST(HistoryTool, DumpAndExportOfAMissingStoreFail) {
    test::TempDir empty;
    for (const char* command : {"dump ", "check "}) {
        const auto run = RunTool(command + Quoted(empty.path()));
        EXPECT_EQ(run.exitCode, 1) << command;
    }
    const auto run = RunTool("export " + Quoted(empty.path()) + " --json");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("file not found"), std::string::npos) << run.output;
}

// Import takes an optional folder and exactly one file; none, or one too many, is a usage error.
TEST(HistoryTool, ImportNeedsAFile) {
    for (const char* arguments : {"import", "import /tmp a b"}) {
        const auto run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.output.find("tamsel-history import [DIR] FILE"), std::string::npos)
            << arguments;
    }
}

// An import into a folder that is not there yet makes it, as the program makes its own at its
// first start: a folder named on the command line, and an installed copy's folder in the
// user's data folder, with the default configuration. A file that cannot be imported makes
// none.
TEST(HistoryTool, ImportIntoAFolderNotYetMadeMakesIt) {
    namespace fs = std::filesystem;
    test::TempDir root;
    test::TempDir::WriteFile(root / "history.csv",
                             "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                             "A1,顺丰,给妈妈,未签收,,2024-05-01 08:00:00\t已揽收\r\n");
    // The quote opened in the second line never closes.
    test::TempDir::WriteFile(root / "broken.csv", "单号,快递公司,备注\r\nA1,\"顺丰\r\n");

    const fs::path named = root / "named" / "history";
    // A failed import must not even create the parent of the named folder.
    EXPECT_EQ(RunTool("import " + Quoted(named) + " " + Quoted(root / "broken.csv")).exitCode, 1);
    EXPECT_FALSE(fs::exists(root / "named"));
    const auto intoNamed = RunTool("import " + Quoted(named) + " " + Quoted(root / "history.csv"));
    EXPECT_EQ(intoNamed.exitCode, 0) << intoNamed.output;
    EXPECT_EQ(intoNamed.output, "imported 1 records: 1 added, 0 updated, 0 kept\n");

    // An installed tree: bin/ with share/tamsel/ beside it.
    const fs::path bin = root / "usr" / "bin";
    fs::create_directories(bin);
    fs::create_directories(root / "usr" / "share" / "tamsel");
    fs::copy_file(TAMSEL_HISTORY_TOOL, bin / "tamsel-history");
    test::TempDir::WriteFile(bin / "tamsel", "");
    test::TempDir::WriteFile(root / "usr" / "share" / "tamsel" / "Config.ini", "[Shortcuts]\r\n");
    // With no folder given and XDG_DATA_HOME set, the import goes into XDG_DATA_HOME/tamsel. It
    // must create that folder with owner-only permissions and copy in the Config.ini found in
    // usr/share/tamsel.
    const auto installed =
        RunCommand("env XDG_DATA_HOME=" + Quoted(root / "data") + " " +
                   Quoted(bin / "tamsel-history") + " import " + Quoted(root / "history.csv"));
    EXPECT_EQ(installed.exitCode, 0) << installed.output;
    const fs::path data = root / "data" / "tamsel";
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::TempDir::ReadFile(data / "Config.ini"), "[Shortcuts]\r\n");
    // Both new histories must list the one imported record with its remark, status, number and
    // courier.
    for (const fs::path& folder : {named, data}) {
        HistoryStore store(folder);
        std::vector<Text> entries;
        store.ReloadHistoryList([&](const ListResult& r) { entries = r.entries; });
        EXPECT_EQ(entries, std::vector<Text>{G("给妈妈(未签收)-A1-顺丰")}) << folder;
    }
}

// The tool's own export, imported by the tool into an empty folder: the same files.
TEST_F(StoreTest, ImportOfTheExportIntoAnEmptyFolderGivesTheSameFiles) {
    // The times are newest first, a 602-byte time spans two blocks, one record has only a number
    // and courier, and a remark is saved afterwards. The export must carry enough that importing
    // it rebuilds both files.
    Add("268800000001", G("申通"), "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n",
        G("签收人：门卫\r\n已揽收\r\n"));
    Add("SF1000000002", G("顺丰"), std::string(600, '7') + "\r\n", G("运输中\r\n"));
    Add("YT5000000002", "YT");
    ASSERT_EQ(SaveRemark(G("生日礼物，别拆"), 2, G("双击备注(未签收)-SF1000000002-顺丰")).outcome,
              WriteOutcome::Written);
    const auto exported = RunTool("export " + Quoted(dir.path()) + " --json");
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    test::TempDir elsewhere;
    test::TempDir::WriteFile(elsewhere / "history.json", exported.output);

    test::TempDir empty;
    const auto run =
        RunTool("import " + Quoted(empty.path()) + " " + Quoted(elsewhere / "history.json"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "imported 3 records: 3 added, 0 updated, 0 kept\n");
    // Equal bytes mean equal ids, next id, block numbers and free list, not only equal records.
    EXPECT_EQ(test::TempDir::ReadFile(empty / "Date.edb"),
              test::TempDir::ReadFile(dir / "Date.edb"));
    EXPECT_EQ(test::TempDir::ReadFile(empty / "Date.edt"),
              test::TempDir::ReadFile(dir / "Date.edt"));
}

// The file starts with a byte-order mark and has a quoted field with a line break inside. It
// brings other remarks for A1 and B2, a later signed trace for A1, an older trace for B2, and a
// new C3. So C3 is added, A1 is updated to two trace lines and signed, and B2 is kept with its own
// later trace. The stored remarks win over the file's.
TEST_F(StoreTest, ImportKeepsTheRemarksOfNumbersAlreadyThere) {
    Add("A1", G("顺丰"), "2024-05-01 08:00:00\r\n", G("已揽收\r\n"), G("给妈妈"));
    Add("B2", G("圆通"), "2024-05-09 08:00:00\r\n", G("派送中\r\n"), G("我的"));
    test::TempDir elsewhere;
    test::TempDir::WriteFile(elsewhere / "history.csv",
                             "\xEF\xBB\xBF单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                             "A1,顺丰,别人的备注,已签收,,\"2024-05-02 10:00:00\t签收人：本人\n"
                             "2024-05-01 08:00:00\t已揽收\"\r\n"
                             "B2,圆通,旧的,未签收,,2024-05-01 08:00:00\t已揽收\r\n"
                             "C3,中通,新的,未签收,,\r\n");
    const auto run =
        RunTool("import " + Quoted(dir.path()) + " " + Quoted(elsewhere / "history.csv"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "imported 3 records: 1 added, 1 updated, 1 kept\n");
    EXPECT_EQ(Entries(), (std::vector<Text>{G("给妈妈(已签收)-A1-顺丰"), G("我的(未签收)-B2-圆通"),
                                            G("新的(未签收)-C3-中通")}));
    EXPECT_EQ(Trace("A1").size(), 2u);
    EXPECT_EQ(Trace("B2").front().description, G("派送中"));
}

TEST_F(StoreTest, ImportOfABrokenFileChangesNothingAndNamesTheLine) {
    Add("A1", G("顺丰"), "2024-05-01 08:00:00\r\n", G("已揽收\r\n"), G("给妈妈"));
    const std::string table = test::TempDir::ReadFile(dir / "Date.edb");
    const std::string blocks = test::TempDir::ReadFile(dir / "Date.edt");
    test::TempDir elsewhere;
    test::TempDir::WriteFile(elsewhere / "broken.csv",
                             "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
                             "N1,顺丰,,,,\r\n"
                             "A1,\"顺丰,,,,\r\n");
    const auto run =
        RunTool("import " + Quoted(dir.path()) + " " + Quoted(elsewhere / "broken.csv"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("broken.csv: 第 3 行：引号没有结束"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("nothing was imported"), std::string::npos) << run.output;
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), blocks);

    // Into a folder without a history, a file that cannot be read creates none.
    test::TempDir empty;
    // In an empty folder, a broken file leaves no Date.edb, and a file that does not exist fails
    // with "cannot read".
    EXPECT_EQ(
        RunTool("import " + Quoted(empty.path()) + " " + Quoted(elsewhere / "broken.csv")).exitCode,
        1);
    EXPECT_FALSE(std::filesystem::exists(empty / "Date.edb"));
    const auto missing =
        RunTool("import " + Quoted(empty.path()) + " " + Quoted(elsewhere / "none.json"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace tamsel::history::testing
