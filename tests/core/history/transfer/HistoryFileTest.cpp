// The CSV and JSON files of the history: what they look like, what reads back, what is refused
// with its line and reason, and export then import into an empty folder giving the same files.
#include "core/history/transfer/HistoryFile.h"

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "StoreScript.h"
#include "core/history/transfer/HistoryCsv.h"
#include "core/history/transfer/HistoryJson.h"

namespace tamsel::history::testing {
namespace {

using test::G;
using test::Utf8;

// Builds a record from its parts; times and descriptions are parallel line lists ending in CRLF,
// and entry i of one pairs with entry i of the other, as the expected CSV and JSON below show.
history::HistoryRecord Record(std::int64_t position, std::int32_t id, std::string number,
                              std::string company, std::string remark, std::string times,
                              std::string descriptions) {
    history::HistoryRecord r;
    r.position = position;
    r.id = id;
    r.number = std::move(number);
    r.company = std::move(company);
    r.remark = std::move(remark);
    r.times = std::move(times);
    r.descriptions = std::move(descriptions);
    return r;
}

// Two records for the writers: the first has a comma and quotes in its remark, and a backslash and
// a tab inside one trace description; the second has id -3 and only a number and company, which
// the JSON form writes as deleted.
std::vector<history::HistoryRecord> Sample() {
    return {Record(1, 1, "268800000001", G("申通"), G("给妈妈, \"生日\""),
                   "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n",
                   G("签收人：门卫\r\n已揽收\\分拣\t中\r\n")),
            Record(2, -3, "YT1", "YT", "", "", "")};
}

TEST(HistoryCsv, WritesAMarkAHeaderAndOneRowPerRecord) {
    // Expected bytes, traced: a byte-order mark, the six-column header, then rows ending in CRLF.
    // The remark is quoted with its quotes doubled. The latest-trace column joins the first time
    // and the first description with a space. The full trace pairs each time with its description
    // by a tab and joins entries with a bare LF. It writes a backslash as two and a tab inside a
    // description as backslash-t, and it is quoted because of the LF. The second record gives five
    // fields after its number, all empty except the status.
    EXPECT_EQ(HistoryCsv(Sample()),
              "\xEF\xBB\xBF"
              "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪\r\n"
              "268800000001,申通,\"给妈妈, \"\"生日\"\"\",已签收,2024-05-03 18:20:11 签收人：门卫,"
              "\"2024-05-03 18:20:11\t签收人：门卫\n2024-05-01 08:00:00\t已揽收\\\\分拣\\t中\"\r\n"
              "YT1,YT,,未签收,,\r\n");
}

TEST(HistoryJson, WritesTheFormOfTheHistoryTool) {
    // The two line lists become a trace array of time/description objects with JSON escapes. Here
    // id 1 comes out as deleted false and id -3 as deleted true. Each record is on a line of its
    // own, with a comma after every record but the last.
    EXPECT_EQ(HistoryJson(Sample()),
              "{\"records\": [\n"
              "  {\"position\": 1, \"id\": 1, \"deleted\": false, \"number\": \"268800000001\", "
              "\"company\": \"申通\", \"remark\": \"给妈妈, \\\"生日\\\"\", \"trace\": [{\"time\": "
              "\"2024-05-03 18:20:11\", \"description\": \"签收人：门卫\"}, {\"time\": "
              "\"2024-05-01 08:00:00\", \"description\": \"已揽收\\\\分拣\\t中\"}]},\n"
              "  {\"position\": 2, \"id\": -3, \"deleted\": true, \"number\": \"YT1\", "
              "\"company\": \"YT\", \"remark\": \"\", \"trace\": []}\n"
              "]}\n");
    // No records still gives the records key and an empty array, on one line.
    EXPECT_EQ(HistoryJson({}), "{\"records\": []}\n");
}

TEST(HistoryFile, BothFormsReadBackTheSameRecords) {
    const std::vector<history::HistoryRecord> records = Sample();
    // No format is passed to ReadHistoryFile, so it tells the two forms apart from the bytes
    // alone.
    for (const HistoryFormat format : {HistoryFormat::Csv, HistoryFormat::Json}) {
        const HistoryFileRead read = ReadHistoryFile(WriteHistoryFile(records, format));
        // The streamed text is evaluated only when the assertion fails, that is, when failure
        // holds a value, so the dereference is reached only then.
        ASSERT_FALSE(read.failure) << Utf8(ImportFailureText(*read.failure));
        // The JSON form leaves out the record marked deleted.
        const std::size_t expected = format == HistoryFormat::Csv ? 2 : 1;
        ASSERT_EQ(read.records.size(), expected);
        for (std::size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(read.records[i].number, records[i].number);
            EXPECT_EQ(read.records[i].company, records[i].company);
            EXPECT_EQ(read.records[i].remark, records[i].remark);
            // Times and descriptions come back as the same CRLF-ended lists, so the CSV tab/LF
            // layout and the JSON trace array both undo exactly.
            EXPECT_EQ(read.records[i].times, records[i].times);
            EXPECT_EQ(read.records[i].descriptions, records[i].descriptions);
            EXPECT_EQ(read.records[i].position, 0);  // placed by the import, not the file
        }
        EXPECT_EQ(read.records[0].line, 2);
    }
}

// One well-formed file and what each record must read back as. The four vectors run in parallel,
// one entry per expected record, and lines holds the line where each record starts.
struct GoodFile {
    const char* name;
    std::string bytes;
    std::vector<std::string> numbers;  // UTF-8
    std::vector<std::string> remarks;
    std::vector<std::string> times;
    std::vector<int> lines;
};

class ReadsGoodFile : public ::testing::TestWithParam<GoodFile> {};

// Trace times come back ending in CRLF whatever line end the file used. A line break just before
// the closing quote adds no empty trace entry.
TEST_P(ReadsGoodFile, AsItsRecords) {
    const HistoryFileRead read = ReadHistoryFile(GetParam().bytes);
    ASSERT_FALSE(read.failure) << Utf8(ImportFailureText(*read.failure));
    // Size is asserted first so the indexed comparisons cannot run past the expected vectors.
    ASSERT_EQ(read.records.size(), GetParam().numbers.size());
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        EXPECT_EQ(Utf8(read.records[i].number), GetParam().numbers[i]);
        EXPECT_EQ(Utf8(read.records[i].remark), GetParam().remarks[i]);
        EXPECT_EQ(Utf8(read.records[i].times), GetParam().times[i]);
        EXPECT_EQ(read.records[i].line, GetParam().lines[i]);
    }
}

// The six column titles the CSV reader demands, in this order, as the first line.
const std::string kHeader = "单号,快递公司,备注,签收状态,最新跟踪,全部跟踪";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsGoodFile,
    ::testing::Values(
        GoodFile{"CsvWithoutMarkAndLineFeeds",
                 kHeader + "\nA,SF,r,,,\"t1\td1\nt2\td2\"\nB,SF,,,,\n",
                 {"A", "B"},
                 {"r", ""},
                 {"t1\r\nt2\r\n", ""},
                 {2, 4}},
        GoodFile{"CsvLineBreaksInQuotesAndBlankLines",
                 "\xEF\xBB\xBF" + kHeader +
                     "\r\n\r\n\"A\",SF,\"two\r\nlines\",x,y,\"t\td\r\n\"\r\n"
                     "\r\nB,SF,\"\",,,\rC,,,,,",
                 {"A", "B", "C"},
                 {"two\r\nlines", "", ""},
                 {"t\r\n", "", ""},
                 {3, 7, 8}},
        GoodFile{"CsvHeaderOnly", kHeader + "\r\n", {}, {}, {}, {}},
        GoodFile{"CsvEscapesInTheTrace",
                 kHeader + "\r\nA,,,,,\"a\\\\b\\t\tc\\n\\r\"\r\n",
                 {"A"},
                 {""},
                 {"a\\b\t\r\n"},
                 {2}},
        GoodFile{"JsonWithBlanksAndOnlyANumber",
                 "\xEF\xBB\xBF\n  {\"records\":\n[{\"number\":\"A\"},\n\n {\"number\": \"B\", "
                 "\"remark\": \"\\u5907\\u6CE8\", \"trace\": [{\"description\": \"d\", "
                 "\"time\": \"t\"}], \"id\": 7, \"position\": 1.5}]}",
                 {"A", "B"},
                 {"", "备注"},
                 {"", "t\r\n"},
                 {3, 5}},
        GoodFile{"JsonDeletedRecordsAreLeftOut",
                 "{\"records\": [{\"number\": \"A\", \"deleted\": true}, {\"number\": \"B\", "
                 "\"deleted\": false}]}",
                 {"B"},
                 {""},
                 {""},
                 {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// One file that must be refused whole; message is the full text ImportFailureText gives, line
// prefix included.
struct BrokenFile {
    const char* name;
    std::string bytes;
    std::string message;  // UTF-8
};

class RefusesBrokenFile : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(RefusesBrokenFile, NamingTheLineAndTheReason) {
    const HistoryFileRead read = ReadHistoryFile(GetParam().bytes);
    ASSERT_TRUE(read.failure);
    // A failure anywhere discards records read before it; JsonBadRecordAfterGoodOnes checks this
    // with two good records ahead of the bad one.
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(Utf8(ImportFailureText(*read.failure)), GetParam().message);
}

const std::string kRow = "A,SF,,,,\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesBrokenFile,
    ::testing::Values(
        BrokenFile{"Empty", "", "文件是空的"},
        BrokenFile{"OnlyAMark", "\xEF\xBB\xBF\r\n", "文件是空的"},
        BrokenFile{"NotOurHeader", "number,company\r\n",
                   "第 1 行：不是历史记录的导出文件，第一行应为表头：" + kHeader},
        BrokenFile{"NotUtf8", kHeader + "\r\n" + kRow + "B,\xB9\xAB\xCB\xBE,,,,\r\n",
                   "第 3 行：不是 UTF-8 文本"},
        BrokenFile{"TooFewColumns", kHeader + "\r\n" + kRow + "\r\nB,SF,,,\r\n",
                   "第 4 行：应有 6 列，这一行有 5 列"},
        BrokenFile{"TooManyColumns", kHeader + "\r\nB,SF,,,,,\r\n",
                   "第 2 行：应有 6 列，这一行有 7 列"},
        BrokenFile{"OpenQuote", kHeader + "\r\n" + kRow + "B,\"SF\r\n" + kRow,
                   "第 3 行：引号没有结束"},
        BrokenFile{"QuoteInAField", kHeader + "\r\nB,S\"F,,,,\r\n",
                   "第 2 行：未加引号的字段中有引号"},
        BrokenFile{"TextAfterAQuote", kHeader + "\r\n\"A\"x,,,,,\r\n",
                   "第 2 行：引号结束后应为逗号或换行"},
        BrokenFile{"EmptyNumber", kHeader + "\r\n" + kRow + ",SF,,,,\r\n", "第 3 行：单号为空"},
        // A byte-order mark, as a second file pasted after the first brings, is no character
        // the history keeps: a number of nothing else is empty.
        BrokenFile{"NumberOfOnlyAMark", kHeader + "\r\n" + kRow + "\xEF\xBB\xBF,SF,,,,\r\n",
                   "第 3 行：单号为空"},
        BrokenFile{"JsonNumberOfOnlyAMark", "{\"records\": [{\"number\": \"\\ufeff\"}]}",
                   "第 1 行：单号为空"},
        BrokenFile{"RemarkTooLong", kHeader + "\r\nA,SF," + std::string(497, 'x') + "好好,,,\r\n",
                   "第 2 行：备注超过 500 字节"},
        BrokenFile{"CharacterGbkLacks", kHeader + "\r\nA,SF,生日😀,,,\r\n",
                   "第 2 行：备注含有无法保存的字符 U+1F600"},
        BrokenFile{"TraceLineWithoutTab", kHeader + "\r\nA,SF,,,,\"t\td\nno tab\"\r\n",
                   "第 2 行：全部跟踪的第 2 条应为：时间、一个制表符、内容"},
        BrokenFile{"TraceLineWithTwoTabs", kHeader + "\r\nA,SF,,,,a\tb\tc\r\n",
                   "第 2 行：全部跟踪的第 1 条应为：时间、一个制表符、内容"},
        BrokenFile{"UnknownEscape", kHeader + "\r\nA,SF,,,,t\\x\td\r\n",
                   "第 2 行：全部跟踪的第 1 条有无法识别的转义（反斜杠后只能是 \\、t、n、r）"},
        BrokenFile{"JsonSyntax", "{\"records\": [\n{\"number\": \"A\"}\n{\"number\": \"B\"}]}",
                   "第 3 行：JSON 格式错误：此处不应有这个字符"},
        BrokenFile{"JsonCut", "{\"records\": [\n{\"number\": \"A\"},\n",
                   "第 3 行：JSON 格式错误：文件意外结束"},
        BrokenFile{"JsonNotUtf8", "{\"records\": [{\"number\": \"\xB5\xA5\"}]}",
                   "第 1 行：JSON 格式错误：不是 UTF-8 文本"},
        BrokenFile{"JsonWrongRoot", "{\"rows\": []}", "第 1 行：应为 {\"records\": [...]} 的形式"},
        BrokenFile{"JsonRecordNotAnObject", "{\"records\": [\n\"A\"]}",
                   "第 2 行：每条记录应为一个对象"},
        BrokenFile{"JsonMisspeltKey", "{\"records\": [{\"number\": \"A\",\n \"remrk\": \"x\"}]}",
                   "第 2 行：未知的键 \"remrk\""},
        BrokenFile{"JsonRepeatedKey", "{\"records\": [{\"number\": \"A\", \"number\": \"B\"}]}",
                   "第 1 行：重复的键 \"number\""},
        BrokenFile{"JsonNoNumber", "{\"records\": [{\"remark\": \"x\"}]}",
                   "第 1 行：缺少 \"number\""},
        BrokenFile{"JsonNumberNotAString", "{\"records\": [{\"number\": 12}]}",
                   "第 1 行：应为字符串：\"number\""},
        BrokenFile{"JsonDeletedNotABoolean",
                   "{\"records\": [{\"number\": \"A\", \"deleted\": \"no\"}]}",
                   "第 1 行：应为 true 或 false：\"deleted\""},
        BrokenFile{"JsonTraceNotAnArray", "{\"records\": [{\"number\": \"A\", \"trace\": {}}]}",
                   "第 1 行：应为数组：\"trace\""},
        BrokenFile{"JsonTraceLineWithoutTime",
                   "{\"records\": [{\"number\": \"A\", \"trace\": [\n{\"description\": \"d\"}]}]}",
                   "第 2 行：跟踪的每一条应为含 \"time\" 和 \"description\" 两个字符串的对象"},
        BrokenFile{"JsonLineBreakInATraceLine",
                   "{\"records\": [{\"number\": \"A\", \"trace\": [{\"time\": \"t\", "
                   "\"description\": \"a\\r\\nb\"}]}]}",
                   "第 1 行：跟踪的时间和内容中不能有回车换行"},
        BrokenFile{"JsonZeroCharacter", "{\"records\": [{\"number\": \"A\\u0000\"}]}",
                   "第 1 行：单号含有空字符"},
        BrokenFile{
            "JsonBadRecordAfterGoodOnes",
            "{\"records\": [{\"number\": \"A\"},\n{\"number\": \"B\"},\n{\"number\": \"\"}]}",
            "第 3 行：单号为空"}),
    [](const auto& info) { return std::string(info.param.name); });

// The size check comes before any parsing: the content is only spaces, yet the message is about
// size, not emptiness or the header.
TEST(HistoryFile, AFileOverTheLimitIsRefusedWhole) {
    // One byte past kMaxHistoryFileBytes is enough to be refused.
    const std::string huge(kMaxHistoryFileBytes + 1, ' ');
    const HistoryFileRead read = ReadHistoryFile(huge);
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(Utf8(ImportFailureText(*read.failure)), "文件过大");
}

// Export of a history built as the program builds it, then import into an empty folder: the
// same Date.edb and Date.edt, byte for byte, from either form.
TEST_F(StoreTest, ExportThenImportIntoAnEmptyFolderGivesTheSameFiles) {
    // The four records cover a trace whose signer line carries more text, a trace spanning several
    // blocks, no trace, and a number with spaces beside a full-width company name.
    Add("268800000001", G("申通"), "2024-05-03 18:20:11\r\n2024-05-01 08:00:00\r\n",
        G("签收人：门卫 已签收\r\n已揽收\r\n"));
    Add("SF1000000002", G("顺丰"), TraceTimes(14, 4), TraceDescriptions(14, 4));  // 3 blocks
    Add("YT5000000002", "YT");                                                    // no trace yet
    // Leading, inner and trailing spaces in the number, and quotes in the description, must
    // survive export and import for the bytes to match.
    Add(" 43 0000 ", G("ＥＭＳ"), "2024-05-02 09:00\r\n", G("运输中，\"快\"件\r\n"));
    // Both remark writes must report Written, or the baseline would not hold the remarks the
    // import has to reproduce.
    ASSERT_EQ(
        SaveRemark(G("给妈妈的生日礼物，别拆"), 1, G("双击备注(已签收)-268800000001-申通")).outcome,
        WriteOutcome::Written);
    ASSERT_EQ(SaveRemark("", 3, G("双击备注(未签收)-YT5000000002-YT")).outcome,
              WriteOutcome::Written);
    // The baseline is read before any export, so it reflects only the store writes above.
    const PairBytes original = ReadPair(dir.path());
    RecordsResult exported;
    // The callback copies the result out; the assertions right after rely on it having run before
    // ReadHistoryRecords returns.
    store.ReadHistoryRecords([&](const RecordsResult& r) { exported = r; });
    ASSERT_TRUE(exported.status.ok());
    ASSERT_EQ(exported.records.size(), 4u);

    // The import receives the records read back from the file, so the file round trip is part of
    // what must preserve the bytes.
    for (const HistoryFormat format : {HistoryFormat::Csv, HistoryFormat::Json}) {
        const HistoryFileRead read = ReadHistoryFile(WriteHistoryFile(exported.records, format));
        ASSERT_FALSE(read.failure) << Utf8(ImportFailureText(*read.failure));
        // A new empty folder for each form, so files left by the CSV import are never seen by the
        // JSON import.
        test::TempDir empty;
        HistoryStore target(empty.path());
        // The target's files are created before the import writes into them.
        target.EnsureHistoryFiles();
        ImportResult result;
        target.ImportHistoryRecords(read.records, [&](const ImportResult& r) { result = r; });
        ASSERT_TRUE(result.status.ok()) << result.status.detail;
        // All four records counted in the first slot, none in the other two.
        EXPECT_EQ(result.counts, (ImportCounts{4, 0, 0}));
        const PairBytes copy = ReadPair(empty.path());
        // Hex strings show a mismatch as readable bytes; int(format) tells which form failed.
        EXPECT_EQ(test::Hex(copy.table), test::Hex(original.table)) << int(format);
        EXPECT_EQ(test::Hex(copy.blocks), test::Hex(original.blocks)) << int(format);
    }
}

}  // namespace
}  // namespace tamsel::history::testing
