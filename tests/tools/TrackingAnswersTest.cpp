// The demo vendor service's tracking answers: its fixture, its replies as the program reads
// them and its error replies.
#include "TrackingAnswers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "core/text/CodePage.h"
#include "core/tracking/Catalogue.h"
#include "core/tracking/QueryReply.h"
#include "support/LocalZone.h"

namespace tamsel::vendor {
namespace {

using namespace std::chrono_literals;

// Loaded once. A load failure is recorded with its reason, and an empty book is used so the tests
// fail on their own checks.
const ParcelBook& Book() {
    static const ParcelBook book = [] {
        std::string error;
        auto loaded = ParcelBook::Load(TAMSEL_PARCELS_FILE, &error);
        if (!loaded) {
            ADD_FAILURE() << error;
            return ParcelBook();
        }
        return *loaded;
    }();
    return book;
}

// The service code of every catalogue row, as the program derives them.
std::set<std::string> CatalogueCodes() {
    // Every catalogue row is mapped to a code; rows sharing a code collapse into one set element.
    std::set<std::string> codes;
    for (const auto& item : tracking::CompanyListItems()) {
        codes.insert(tracking::ServiceCodeOf(item));
    }
    return codes;
}

// The search restarts one byte after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t Count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// Twelve parcels with unique company-and-number pairs, 3 to 40 lines each, and times strictly
// falling. The times are compared as strings, which matches time order for the fixed-width form
// TraceTimeText produces.
TEST(TrackingAnswersTest, FixtureHoldsADozenParcelsOfSixCouriersAtLeast) {
    const auto& parcels = Book().Parcels();
    EXPECT_EQ(parcels.size(), 12u);
    std::set<std::string> companies;
    std::set<std::pair<std::string, std::string>> keys;
    int delivered = 0;
    for (const Parcel& parcel : parcels) {
        companies.insert(parcel.company);
        EXPECT_TRUE(keys.insert({parcel.company, parcel.number}).second) << parcel.number;
        EXPECT_GE(parcel.events.size(), 3u) << parcel.number;
        EXPECT_LE(parcel.events.size(), 40u) << parcel.number;
        for (std::size_t i = 1; i < parcel.events.size(); ++i) {
            EXPECT_GT(parcel.events[i - 1].ftime, parcel.events[i].ftime) << "newest first";
        }
        delivered += parcel.Delivered() ? 1 : 0;
    }
    EXPECT_GE(companies.size(), 6u);
    int catalogued = 0;
    for (const std::string& company : companies) {
        // Counts the fixture's companies that the program's catalogue also yields a code for.
        catalogued += CatalogueCodes().contains(company) ? 1 : 0;
    }
    EXPECT_GE(catalogued, 6);
    EXPECT_GT(delivered, 0);
    // The fixture needs at least one parcel signed for and one still on the way.
    EXPECT_LT(delivered, int(parcels.size()));  // some still on the way
}

// Every parcel gets a 200 JSON reply with no delay, and "state" is "3" when it was signed for, "0"
// otherwise. The body is then converted to GBK, as the program receives it, and read by the
// program's own reader.
TEST(TrackingAnswersTest, EveryParcelsReplyGivesItsLinesToTheProgram) {
    for (const Parcel& parcel : Book().Parcels()) {
        const TrackingAnswer answer = AnswerTrackingQuery(Book(), {parcel.company, parcel.number});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "application/json;charset=UTF-8");
        EXPECT_EQ(answer.delay, 0ms);

        const auto json = nlohmann::json::parse(answer.body);
        EXPECT_EQ(json["message"], "ok");
        EXPECT_EQ(json["status"], "200");
        EXPECT_EQ(json["state"], parcel.Delivered() ? "3" : "0");

        // What the program makes of it: the reply converted to GBK, the pattern's lines.
        const std::string reply = text::Utf8ToGbk(answer.body);
        const tracking::QueryReply read = tracking::ReadQueryReply(reply);
        ASSERT_EQ(read.kind, tracking::QueryReply::Kind::Trace) << parcel.number;
        ASSERT_EQ(read.lines.size(), parcel.events.size()) << parcel.number;
        for (std::size_t i = 0; i < read.lines.size(); ++i) {
            EXPECT_EQ(read.lines[i].ftime, parcel.events[i].ftime);
            EXPECT_EQ(read.lines[i].context, text::Utf8ToGbk(parcel.events[i].context));
        }
    }
}

// The rows of the READMEs' three-column tables, their cells trimmed.
std::vector<std::vector<std::string>> TableRows(const char* readme) {
    // Cells are the text between consecutive bars, trimmed of spaces: "| a | b | c |" gives a, b,
    // c. Only lines with exactly three cells are kept, and the callers skip any whose third cell
    // does not match.
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(readme);
    EXPECT_TRUE(in) << readme;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        for (std::size_t at = line.find('|'); at != std::string::npos;) {
            const std::size_t next = line.find('|', at + 1);
            if (next == std::string::npos) {
                break;
            }
            std::string cell = line.substr(at + 1, next - at - 1);
            // A cell of spaces alone is emptied by the first erase (npos count), and the second
            // then erases from 0 with nothing left.
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            at = next;
        }
        if (cells.size() == 3) {
            rows.push_back(std::move(cells));
        }
    }
    return rows;
}

// The parcel a row's company box (or courier, with a note in brackets) and number stand for.
const Parcel* ParcelOfRow(const std::vector<std::string>& cells) {
    // Drops any note from " (" on, then converts the box text to GBK before deriving the code, as
    // the program does with the company box.
    const std::string box = cells[0].substr(0, cells[0].find(" ("));
    return Book().Find(tracking::ServiceCodeOf(text::Utf8ToGbk(box)), cells[1]);
}

// The demo numbers the READMEs offer to try: each table row (courier or company box, number,
// "N lines, signed for" or "on the way") is a parcel of the service, as the program would ask
// for it from that company box.
TEST(TrackingAnswersTest, DemoNumbersOfTheReadmesAreParcelsOfTheService) {
    for (const char* readme : {TAMSEL_SERVICE_README, TAMSEL_MAIN_README}) {
        SCOPED_TRACE(readme);
        int rows = 0;
        for (const auto& cells : TableRows(readme)) {
            // The third cell starts with a count up to its first space: "12 lines, signed for" has
            // its space at 2, and the next 8 bytes must be " lines, ".
            const std::size_t space = cells[2].find(' ');
            if (space == std::string::npos || cells[2].compare(space, 8, " lines, ") != 0) {
                continue;  // not "N lines, ..."
            }
            ++rows;
            const Parcel* parcel = ParcelOfRow(cells);
            ASSERT_NE(parcel, nullptr) << cells[1];
            EXPECT_EQ(cells[2].substr(0, cells[2].find(' ')), std::to_string(parcel->events.size()))
                << cells[1];
            // "signed for" in the row must match whether the parcel's trace ends signed for.
            EXPECT_EQ(cells[2].find("signed for") != std::string::npos, parcel->Delivered())
                << cells[1];
        }
        // Each README must offer at least five such rows.
        EXPECT_GE(rows, 5);
    }
}

// The parcels the READMEs say change in the live mode ("N new lines, ..."): they grow that
// many lines, and end signed for when the row says so.
TEST(TrackingAnswersTest, LiveNumbersOfTheReadmesGrowAsTheySay) {
    for (const char* readme : {TAMSEL_SERVICE_README, TAMSEL_MAIN_README}) {
        SCOPED_TRACE(readme);
        int rows = 0;
        for (const auto& cells : TableRows(readme)) {
            const std::size_t space = cells[2].find(' ');
            // A live row reads "N new lines, ..."; N must equal the parcel's number of live steps.
            if (space == std::string::npos || cells[2].compare(space, 11, " new lines,") != 0) {
                continue;  // not "N new lines, ..."
            }
            ++rows;
            const Parcel* parcel = ParcelOfRow(cells);
            ASSERT_NE(parcel, nullptr) << cells[1];
            EXPECT_EQ(cells[2].substr(0, cells[2].find(' ')),
                      std::to_string(parcel->liveSteps.size()))
                << cells[1];
            // The start is the clock's epoch and the interval 60 s, so 24 hours later every live
            // step has been added.
            const LiveGrowth growth{std::chrono::system_clock::time_point(), 60s};
            const Parcel grown = GrownParcel(*parcel, growth, growth.start + 24h);
            EXPECT_EQ(cells[2].find("signed for") != std::string::npos, grown.Delivered())
                << cells[1];
        }
        EXPECT_GE(rows, 2);
    }
}

TEST(TrackingAnswersTest, UnknownCompanyNumberOrMissingValueGetsAnErrorReply) {
    const Parcel& known = Book().Parcels().front();
    struct Case {
        TrackingQuery query;
        const char* status;
    };
    // Expected status per case: an unknown code gets "403", a parcel the book lacks "201", and an
    // empty code or number "400".
    const Case cases[] = {
        {{"nosuchcourier", known.number}, "403"},
        {{known.company, "000"}, "201"},
        {{"zhongtong", known.number}, "201"},  // a known code, but not this parcel's company
        {{"anjie", "1"}, "201"},               // catalogued, without parcels here
        {{known.company, ""}, "400"},
        {{"", known.number}, "400"},
    };
    for (const Case& c : cases) {
        const TrackingAnswer answer = AnswerTrackingQuery(Book(), c.query);
        const auto json = nlohmann::json::parse(answer.body);
        // An error reply has exactly two keys, status and message, and no trace.
        EXPECT_EQ(json.size(), 2u) << answer.body;
        EXPECT_EQ(json["status"], c.status) << answer.body;
        EXPECT_FALSE(json["message"].get<std::string>().empty());
        EXPECT_EQ(answer.body.find("context"), std::string::npos);
    }
}

TEST(TrackingAnswersTest, OptionsChangeTheReplyAsAsked) {
    const Parcel& parcel = Book().Parcels().front();
    const TrackingQuery query{parcel.company, parcel.number};
    const std::size_t lines = parcel.events.size();

    // capitalContext renames the key of every trace line, so "Context" appears once per line.
    const TrackingAnswer capital = AnswerTrackingQuery(Book(), query, {.capitalContext = true});
    EXPECT_EQ(Count(capital.body, "\"context\""), 0u);
    EXPECT_EQ(Count(capital.body, "\"Context\""), lines);

    const TrackingAnswer slow = AnswerTrackingQuery(Book(), query, {.delay = 250ms});
    EXPECT_EQ(slow.delay, 250ms);

    // The HTML page is a 503 with no trace in it.
    const TrackingAnswer html = AnswerTrackingQuery(Book(), query, {.htmlPage = true});
    EXPECT_EQ(html.status, 503);
    EXPECT_EQ(html.contentType, "text/html;charset=UTF-8");
    EXPECT_TRUE(html.body.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(html.body.find("context"), std::string::npos);

    // The huge option pads both trace replies and error replies to at least kHugeReplyBytes and
    // under 100 bytes more, and keeps them valid JSON.
    for (const TrackingQuery& q : {query, TrackingQuery{"nosuchcourier", "1"}}) {
        const TrackingAnswer huge = AnswerTrackingQuery(Book(), q, {.huge = true});
        EXPECT_GE(huge.body.size(), kHugeReplyBytes);
        EXPECT_LT(huge.body.size(), kHugeReplyBytes + 100);
        EXPECT_TRUE(nlohmann::json::accept(huge.body));
    }
    const TrackingAnswer hugeTrace = AnswerTrackingQuery(Book(), query, {.huge = true});
    // The padding leaves the trace lines readable by the program's extractor.
    EXPECT_EQ(tracking::ExtractTraceLines(text::Utf8ToGbk(hugeTrace.body)).size(), lines);
    const TrackingAnswer hugePage =
        AnswerTrackingQuery(Book(), query, {.huge = true, .htmlPage = true});
    EXPECT_GE(hugePage.body.size(), kHugeReplyBytes);
}

TEST(TrackingAnswersTest, EscapedTextsReadTheSameOnceDecoded) {
    // The parcel whose texts hold quotes, a backslash and a character beyond the BMP.
    const Parcel* odd = nullptr;
    for (const Parcel& parcel : Book().Parcels()) {
        for (const TraceEvent& event : parcel.events) {
            // The last parcel holding a quote in any line is the one kept.
            if (event.context.find('"') != std::string::npos) {
                odd = &parcel;
            }
        }
    }
    ASSERT_NE(odd, nullptr);
    const TrackingQuery query{odd->company, odd->number};
    const TrackingAnswer plain = AnswerTrackingQuery(Book(), query);
    const TrackingAnswer escaped = AnswerTrackingQuery(Book(), query, {.escapedTexts = true});

    for (const char c : escaped.body) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "every non-ASCII character escaped";
    }
    EXPECT_NE(escaped.body.find(R"(\")"), std::string::npos);
    EXPECT_NE(escaped.body.find(R"(\ud83d\udce6)"), std::string::npos);  // a surrogate pair
    EXPECT_NE(escaped.body.find(R"(\/)"), std::string::npos);
    // Escaping changes only the spelling: both bodies parse to equal JSON.
    EXPECT_EQ(nlohmann::json::parse(escaped.body), nlohmann::json::parse(plain.body));

    const auto plainLines = tracking::ExtractTraceLines(text::Utf8ToGbk(plain.body));
    const auto escapedLines = tracking::ExtractTraceLines(text::Utf8ToGbk(escaped.body));
    ASSERT_EQ(escapedLines.size(), odd->events.size());
    ASSERT_EQ(plainLines.size(), escapedLines.size());
    for (std::size_t i = 0; i < plainLines.size(); ++i) {
        EXPECT_EQ(escapedLines[i].context, plainLines[i].context);
        EXPECT_EQ(escapedLines[i].ftime, plainLines[i].ftime);
        // A read line holds a backslash only where the fixture's text has one, so the extractor
        // turns an escaped backslash back into one.
        EXPECT_EQ(escapedLines[i].context.find('\\') != std::string::npos,
                  odd->events[i].context.find('\\') != std::string::npos);
    }
}

// Every parcel with live steps starts on the way. Exactly one of them is signed for once all its
// steps are added.
TEST(TrackingAnswersTest, TheFixturesLiveParcelsAreOnTheWayAndOneEndsSignedFor) {
    int growing = 0;
    int endSigned = 0;
    for (const Parcel& parcel : Book().Parcels()) {
        if (parcel.liveSteps.empty()) {
            continue;
        }
        ++growing;
        EXPECT_FALSE(parcel.Delivered()) << parcel.number;
        const LiveGrowth growth{std::chrono::system_clock::time_point(), 60s};
        endSigned += GrownParcel(parcel, growth, growth.start + 24h).Delivered() ? 1 : 0;
    }
    EXPECT_GE(growing, 2);
    EXPECT_EQ(endSigned, 1);
}

TEST(TrackingAnswersTest, ALiveParcelGrowsOneLinePerIntervalDatedFromTheStart) {
    // The time zone is fixed so that the dates of grown lines can be checked.
    test::LocalZone zone("CST-8");  // the live lines are dated in local time
    const Parcel* parcel = Book().Find("shunfeng", "SF1000000002");
    ASSERT_NE(parcel, nullptr);
    ASSERT_EQ(parcel->liveSteps.size(), 3u);
    const auto start = std::chrono::system_clock::time_point(1714960800s);  // 2024-05-06 10:00 +08
    const LiveGrowth growth{start, 60s};
    struct Case {
        std::chrono::seconds after;
        std::size_t grown;
    };
    // A line is added at each full 60 s after the start, up to the parcel's 3 live steps: 59 s
    // gives 0, 119 s gives 1, 180 s gives 3, and 24 h still gives 3. Times before the start give
    // none.
    const Case cases[] = {{-10s, 0}, {0s, 0},   {59s, 0},  {60s, 1},
                          {119s, 1}, {120s, 2}, {180s, 3}, {24h, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        const Parcel grown = GrownParcel(*parcel, growth, start + c.after);
        ASSERT_EQ(grown.events.size(), parcel->events.size() + c.grown);
        for (std::size_t k = 1; k <= c.grown; ++k) {
            // Step k (counted from 1) is dated start plus k minutes and sits at index grown-k, so
            // the newest step comes first.
            const TraceEvent& event = grown.events[c.grown - k];  // newest first
            EXPECT_EQ(event.context, parcel->liveSteps[k - 1]);
            EXPECT_EQ(event.ftime, TraceTimeText(start + 60s * long(k)));
            EXPECT_EQ(event.time, event.ftime);
        }
        // The fixture's own lines follow the grown ones, unchanged.
        EXPECT_TRUE(std::equal(parcel->events.begin(), parcel->events.end(),
                               grown.events.begin() + long(c.grown),
                               [](const TraceEvent& a, const TraceEvent& b) {
                                   return a.context == b.context && a.ftime == b.ftime;
                               }));
        // Only the third, last step makes the parcel signed for.
        EXPECT_EQ(grown.Delivered(), c.grown == 3);
    }
    EXPECT_EQ(TraceTimeText(start + 60s), "2024-05-06 10:01:00");

    // What the program reads of the answer: the grown lines first, then signed for.
    AnswerOptions options;
    options.live = growth;
    // At 200 s all three steps have grown. The newest, at 180 s, is dated minute 3 after the
    // start, and the fixture's first line moves to index 3.
    const TrackingAnswer answer =
        AnswerTrackingQuery(Book(), {"shunfeng", "SF1000000002"}, options, start + 200s);
    const auto json = nlohmann::json::parse(answer.body);
    EXPECT_EQ(json["state"], "3");
    EXPECT_EQ(json["ischeck"], "1");
    const tracking::QueryReply read = tracking::ReadQueryReply(text::Utf8ToGbk(answer.body));
    ASSERT_EQ(read.lines.size(), parcel->events.size() + 3);
    EXPECT_EQ(read.lines[0].ftime, "2024-05-06 10:03:00");
    EXPECT_EQ(read.lines[0].context, text::Utf8ToGbk(parcel->liveSteps[2]));
    EXPECT_EQ(read.lines[3].ftime, parcel->events[0].ftime);

    // A parcel without live lines, and every parcel outside the live mode, stay as they are.
    const TrackingQuery still{"yuantong", "YT5000000002"};
    // The live option leaves a parcel without live steps as it is, and without the option even a
    // live parcel does not grow.
    EXPECT_EQ(AnswerTrackingQuery(Book(), still, options, start + 24h).body,
              AnswerTrackingQuery(Book(), still).body);
    EXPECT_EQ(AnswerTrackingQuery(Book(), {"shunfeng", "SF1000000002"}, {}, start + 24h).body,
              AnswerTrackingQuery(Book(), {"shunfeng", "SF1000000002"}).body);
}

TEST(TrackingAnswersTest, BrokenFixturesAreRefusedWithAReason) {
    // In order: not JSON; the wrong top key; a code in capitals; an empty trace; a line missing
    // fields; live entries of the wrong shape; live given as a string; live steps on a parcel
    // already signed for; and a step after a signing step.
    const char* cases[] = {
        "not json",
        R"({"parcel": []})",
        R"({"parcels": [{"com": "Shentong", "nu": "1",
            "data": [{"time": "t", "context": "c", "ftime": "f"}]}]})",
        R"({"parcels": [{"com": "shentong", "nu": "1", "data": []}]})",
        R"({"parcels": [{"com": "shentong", "nu": "1", "data": [{"time": "t"}]}]})",
        // Live lines: not a list of contexts, on a parcel signed for, or past the signing.
        R"({"parcels": [{"com": "shentong", "nu": "1",
            "data": [{"time": "t", "context": "c", "ftime": "f"}], "live": [{"text": "x"}]}]})",
        R"({"parcels": [{"com": "shentong", "nu": "1",
            "data": [{"time": "t", "context": "c", "ftime": "f"}], "live": "x"}]})",
        R"({"parcels": [{"com": "shentong", "nu": "1",
            "data": [{"time": "t", "context": "签收人：本人", "ftime": "f"}],
            "live": [{"context": "x"}]}]})",
        R"({"parcels": [{"com": "shentong", "nu": "1",
            "data": [{"time": "t", "context": "c", "ftime": "f"}],
            "live": [{"context": "签收人：本人"}, {"context": "x"}]}]})",
    };
    for (const char* json : cases) {
        std::string error;
        EXPECT_FALSE(ParcelBook::Parse(json, &error).has_value()) << json;
        // Every refusal comes with a non-empty reason.
        EXPECT_FALSE(error.empty()) << json;
    }
    std::string error;
    // A file that cannot be read is refused with a reason that says so.
    EXPECT_FALSE(ParcelBook::Load("/nonexistent/parcels.json", &error).has_value());
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace tamsel::vendor
