// The tamsel-query program, run as a user runs it, against the demo vendor service on
// loopback: the demo traces, the ways of naming a company, the JSON form, the history it
// saves into, and each exit code with its message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TrackingAnswers.h"
#include "core/history/store/HistoryStore.h"
#include "support/Gbk.h"
#include "support/Loopback.h"
#include "support/TempDir.h"
#include "support/VendorServiceProcess.h"

namespace tamsel::test {
namespace {

// `exitCode` stays -1 when popen fails or the tool does not exit normally, for example when a
// signal ends it.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps the argument in single quotes for the shell and turns each quote inside into '\'' (close,
// escaped quote, reopen): it's becomes 'it'\''s'.
std::string Quoted(const std::string& argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs `program` (the built tool, or a copy of it) with `environment` before it ("env A=B ...").
ToolRun RunQueryTool(const std::vector<std::string>& arguments,
                     const std::string& program = TAMSEL_QUERY_TOOL,
                     const std::string& environment = "") {
    // popen reads only standard output, so standard error goes to a file in a temporary folder. It
    // is read after pclose, once the tool has finished writing.
    TempDir errors;
    std::string command = environment + Quoted(program);
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    command += " 2>" + Quoted((errors / "stderr").string());
    ToolRun run;
    // The command line runs through the shell, which is why every word is quoted.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    // pclose waits for the tool to end and returns its wait status.
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = TempDir::ReadFile(errors / "stderr");
    return run;
}

// Loaded on first use and kept for every test; the dereference relies on the fixture loading.
const vendor::ParcelBook& Book() {
    static const vendor::ParcelBook book = *vendor::ParcelBook::Load(TAMSEL_PARCELS_FILE);
    return book;
}

// What the company box holds for each service code of the demo parcels.
std::string BoxTextOf(const std::string& code) {
    // The same eight box texts serve every test; the lookup is a linear search.
    static const std::vector<std::pair<std::string, std::string>> kBoxes = {
        {"shentong", "S-申通"},     {"shunfeng", "S-顺丰"},        {"yuantong", "Y-圆通"},
        {"yunda", "Y-韵达"},        {"zhongtong", "Z-中通"},       {"ems", "ems"},
        {"zhaijisong", "Z-宅急送"}, {"longbanwuliu", "L-龙邦物流"}};
    for (const auto& [known, box] : kBoxes) {
        if (known == code) {
            return box;
        }
    }
    // An unknown code is recorded as a failure, and the code itself is returned so the test can go
    // on.
    ADD_FAILURE() << "no company box text for " << code;
    return code;
}

// A parcel's trace as the tool prints it: the service's lines in order, a character GBK
// cannot hold (the emoji of one demo line) shown as "?", as the program stores it.
std::string Printed(const vendor::Parcel& parcel) {
    // A lead byte of 0xF0 or more starts a four-byte UTF-8 sequence. It becomes a single '?', and
    // its three continuation bytes are skipped.
    std::string out;
    for (const vendor::TraceEvent& event : parcel.events) {
        std::string context;
        for (std::size_t i = 0; i < event.context.size(); ++i) {
            const auto lead = static_cast<unsigned char>(event.context[i]);
            if (lead >= 0xF0) {
                context += '?';
                i += 3;
            } else {
                context += event.context[i];
            }
        }
        // The tool's line form: time, two spaces, text, newline.
        out += event.ftime + "  " + context + "\n";
    }
    return out;
}

// Each test gets its own service process, started when the fixture is made and stopped with it.
class QueryTool : public ::testing::Test {
  protected:
    VendorServiceProcess service;
    std::vector<std::string> Vendor() const { return {"--vendor", service.Url()}; }
    // Every run names this test's service with --vendor before the given arguments.
    ToolRun Query(std::vector<std::string> arguments) {
        std::vector<std::string> all = Vendor();
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunQueryTool(all);
    }
};

// The output must equal the fixture's lines exactly, in their stored order, with nothing on
// standard error.
TEST_F(QueryTool, PrintsEveryDemoTraceNewestFirst) {
    ASSERT_FALSE(Book().Parcels().empty());
    for (const vendor::Parcel& parcel : Book().Parcels()) {
        const ToolRun run = Query({BoxTextOf(parcel.company), parcel.number});
        EXPECT_EQ(run.exitCode, 0) << parcel.number << ": " << run.err;
        EXPECT_EQ(run.out, Printed(parcel)) << parcel.number;
        EXPECT_EQ(run.err, "") << parcel.number;
    }
}

// Covers the full box text, the name without its prefix, the name padded with spaces, a lowercase
// prefix, the service code, and the initials in either case. Each must find the same parcel.
TEST_F(QueryTool, TakesTheCompanyAsTheCompanyBoxWould) {
    const vendor::Parcel* parcel = Book().Find("shentong", "268800000001");
    ASSERT_NE(parcel, nullptr);
    for (const char* company : {"S-申通", "申通", " 申通 ", "s-申通", "shentong", "ST", "st"}) {
        const ToolRun run = Query({company, "268800000001"});
        EXPECT_EQ(run.exitCode, 0) << company << ": " << run.err;
        EXPECT_EQ(run.out, Printed(*parcel)) << company;
    }
}

// `name` also becomes the test instance's suffix, through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct Refusal {
    const char* name;
    std::vector<std::string> arguments;  // after --vendor URL
    int exitCode;
    std::vector<std::string> told;  // what standard error must say
};

class QueryToolRefuses : public QueryTool, public ::testing::WithParamInterface<Refusal> {};

// A refusal prints nothing on standard output, and each expected piece must appear somewhere in
// standard error.
TEST_P(QueryToolRefuses, WithItsExitCodeAndMessage) {
    const ToolRun run = Query(GetParam().arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& told : GetParam().told) {
        EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    }
}

// Exit 1 covers the service's error reply to a query. Exit 2 covers a name that fits several
// companies or none, a blank number, and a wrong command line; for the ambiguous cases the message
// lists the candidates.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryToolRefuses,
    ::testing::Values(
        Refusal{"UnknownNumber", {"S-申通", "999"}, 1, {"tamsel-query: ", "错误代码", "说明"}},
        Refusal{"CompanyTheServiceLacks", {"xyz", "268800000001"}, 1, {"错误代码"}},
        Refusal{"AmbiguousInitials",
                {"sf", "SF1000000001"},
                2,
                {"“sf”可指多家快递公司", "S-顺丰", "S-盛丰"}},
        Refusal{"AmbiguousBeginning", {"中", "7500000000001"}, 2, {"Z-中通", "Z-中铁快运"}},
        Refusal{"UnknownCompany", {"顺风快运", "SF1000000001"}, 2, {"不认识的快递公司“顺风快运”"}},
        Refusal{"BlankNumber", {"S-申通", "  "}, 2, {"请填写快递单号！"}},
        Refusal{"NoNumber", {"S-申通"}, 2, {"usage: tamsel-query"}},
        Refusal{"ThreeWords", {"S-申通", "1", "2"}, 2, {"usage: tamsel-query"}},
        Refusal{"UnknownOption", {"--fast", "S-申通", "1"}, 2, {"usage: tamsel-query"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The JSON names the company in the stored full-width form, not as it was typed, next to the
// service code and number.
TEST_F(QueryTool, PrintsJsonOnAsking) {
    const ToolRun run = Query({"--json", "ems", "1100000000001"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["company"], "ＥＭＳ");  // as the history stores it
    EXPECT_EQ(json["code"], "ems");
    EXPECT_EQ(json["number"], "1100000000001");
    EXPECT_EQ(json["signed"], true);
    const vendor::Parcel* parcel = Book().Find("ems", "1100000000001");
    ASSERT_NE(parcel, nullptr);
    ASSERT_EQ(json["trace"].size(), parcel->events.size());
    EXPECT_EQ(json["trace"][0]["time"], parcel->events[0].ftime);
    EXPECT_EQ(json["trace"][0]["description"], parcel->events[0].context);

    // A parcel still on the way reports "signed" as false.
    const ToolRun onTheWay = Query({"--json", "S-顺丰", "SF1000000002"});
    ASSERT_EQ(onTheWay.exitCode, 0) << onTheWay.err;
    EXPECT_EQ(nlohmann::json::parse(onTheWay.out)["signed"], false);
}

// Each save adds one history entry in the order the queries ran, with the default remark, the
// signed state, the number and the company.
TEST_F(QueryTool, SavesIntoTheHistoryAsTheWindowDoes) {
    TempDir folder;
    const std::vector<std::string> save = {"--save", "--history", folder.path().string()};
    auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), save.begin(), save.end());
        return Query(arguments);
    };
    ASSERT_EQ(with({"S-申通", "268800000001"}).exitCode, 0);
    ASSERT_EQ(with({"ems", "1100000000001"}).exitCode, 0);
    history::HistoryStore store(folder.path());
    std::vector<text::Text> entries;
    // The entries are read from the callback right after each call.
    store.ReloadHistoryList([&](const history::ListResult& r) { entries = r.entries; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Utf8(entries[0]), "双击备注(已签收)-268800000001-申通");
    EXPECT_EQ(Utf8(entries[1]), "双击备注(已签收)-1100000000001-ＥＭＳ");

    // A remark given meanwhile stays when the number is queried again: its trace is updated.
    history::WriteResult saved;
    store.SaveRemark(G("给妈妈"), 1, entries[0], [&](const history::WriteResult& r) { saved = r; });
    ASSERT_EQ(saved.outcome, history::WriteOutcome::Written);
    // The same number asked with another form of the company name updates the entry in place,
    // keeping the remark.
    ASSERT_EQ(with({"申通", "268800000001"}).exitCode, 0);
    store.ReloadHistoryList([&](const history::ListResult& r) { entries = r.entries; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Utf8(entries[0]), "给妈妈(已签收)-268800000001-申通");

    // Without --save, and after an error reply, nothing is stored.
    ASSERT_EQ(Query({"Y-圆通", "YT5000000001"}).exitCode, 0);
    ASSERT_EQ(with({"Y-圆通", "999"}).exitCode, 1);
    store.ReloadHistoryList([&](const history::ListResult& r) { entries = r.entries; });
    EXPECT_EQ(entries.size(), 2u);
}

// A history folder that is not there yet is made, as the program makes its own at its first
// start: a folder named with --history, and an installed copy's folder in the user's data
// folder, with the default configuration.
TEST_F(QueryTool, SavesIntoAFolderNotYetMade) {
    namespace fs = std::filesystem;
    TempDir root;
    const fs::path named = root / "named" / "history";
    const ToolRun intoNamed = Query({"--save", "--history", named.string(), "st", "268800000001"});
    ASSERT_EQ(intoNamed.exitCode, 0) << intoNamed.err;
    // The history files exist once the first save has made the folder.
    EXPECT_TRUE(fs::exists(named / "Date.edb"));
    EXPECT_TRUE(fs::exists(named / "Date.edt"));

    // An installed tree: bin/ with share/tamsel/ beside it.
    const fs::path bin = root / "usr" / "bin";
    fs::create_directories(bin);
    fs::create_directories(root / "usr" / "share" / "tamsel");
    fs::copy_file(TAMSEL_QUERY_TOOL, bin / "tamsel-query");
    TempDir::WriteFile(bin / "tamsel", "");
    TempDir::WriteFile(root / "usr" / "share" / "tamsel" / "Config.ini", "[Shortcuts]\r\n");
    // XDG_DATA_HOME points to a folder that does not exist yet, so the tool has to create it.
    const std::string environment = "env XDG_DATA_HOME=" + Quoted((root / "data").string()) + " ";
    std::vector<std::string> arguments = Vendor();
    arguments.insert(arguments.end(), {"--save", "yt", "YT5000000001"});
    const ToolRun installed = RunQueryTool(arguments, (bin / "tamsel-query").string(), environment);
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const fs::path data = root / "data" / "tamsel";
    // The data folder must be made accessible to its owner only (mode 0700).
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    // The shipped configuration is copied byte for byte, CRLF included.
    EXPECT_EQ(TempDir::ReadFile(data / "Config.ini"), "[Shortcuts]\r\n");
    history::HistoryStore store(data);
    std::vector<text::Text> entries;
    store.ReloadHistoryList([&](const history::ListResult& r) { entries = r.entries; });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Utf8(entries[0]), "双击备注(已签收)-YT5000000001-圆通");

    // A folder that cannot be made: nothing saved, and why.
    TempDir::WriteFile(root / "a-file", "");
    const ToolRun blocked = Query(
        {"--save", "--history", (root / "a-file" / "history").string(), "st", "268800000001"});
    EXPECT_EQ(blocked.exitCode, 4);
    EXPECT_NE(blocked.err.find("跟踪记录未能保存"), std::string::npos) << blocked.err;
    EXPECT_NE(blocked.err.find("a-file"), std::string::npos) << blocked.err;
}

// Nothing listens on the port, so the tool exits with 3 and names the URL it tried, the vendor
// address followed by "/Var.asp".
TEST(QueryToolUnreached, ADeadVendorAddressExitsWithThreeAndSaysSo) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    const ToolRun run = RunQueryTool({"--vendor", dead, "S-申通", "268800000001"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tamsel-query: 无法连接厂商服务器 " + dead + "/Var.asp："),
              std::string::npos)
        << run.err;
}

TEST(QueryToolUnreached, ADeadTrackingServiceExitsWithThree) {
    // The vendor answers, but names a query base where nothing listens.
    TempDir dir;
    // The configuration the service serves ends with this query base, which points at an unused
    // port.
    const std::string base =
        "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/query?type=";
    TempDir::WriteFile(dir / "Var.asp", "1.2\xA1\xFA\xA1\xF9\xA1\xFBKO" + base);
    VendorServiceProcess service({"--var-body", (dir / "Var.asp").string()});
    const ToolRun run = RunQueryTool({"--vendor", service.Url(), "S-申通", "268800000001"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("无法连接快递查询服务："), std::string::npos) << run.err;
}

// A body holding a single item, where the message expects two, is refused with exit 3.
TEST(QueryToolUnreached, AConfigurationOfOneItemIsNoConfiguration) {
    TempDir dir;
    TempDir::WriteFile(dir / "Var.asp", "1.2 only");
    VendorServiceProcess service({"--var-body", (dir / "Var.asp").string()});
    const ToolRun run = RunQueryTool({"--vendor", service.Url(), "S-申通", "268800000001"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("没有给出可用的配置（应为两项，得到 1 项）"), std::string::npos)
        << run.err;
}

// --help is not an error: exit 0, with the usage on standard output.
TEST(QueryToolHelp, ShowsTheUsage) {
    const ToolRun run = RunQueryTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: tamsel-query [--vendor URL] [--json] [--save]"),
              std::string::npos);
}

}  // namespace
}  // namespace tamsel::test
