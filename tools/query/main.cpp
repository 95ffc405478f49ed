// tamsel-query: the trace of one parcel, queried from the command line the way the main
// window's query button queries it, through the same steps (tracking::QueryParcel).
//
//   tamsel-query [--vendor URL] [--json] [--save] [--history DIR] COMPANY NUMBER
//
// It fetches the remote configuration from the vendor's web server (URL/Var.asp; the build's
// vendor address unless --vendor gives another), as the program does at its start, and
// queries the tracking service at the address it names.
//
// COMPANY is what one would put into the company box: a list item (S-申通), a company's name
// (申通), its service code (shentong) or its pinyin initials (st); see
// tracking::ResolveTypedCompany. Letters and digits that name no company of the catalogue go
// to the service as typed (ems), as typed text in the box does. A text that may mean several
// companies, or none, is refused with the candidates.
//
// The trace is printed in the service's order, newest line first, one line each: the time,
// two spaces, the description; with --json as one object:
//   {"company": "申通", "code": "shentong", "number": "268800000001", "signed": true,
//    "trace": [{"time": "...", "description": "..."}, ...]}
// --save keeps the trace in the history as the window does: it updates the trace of the
// record that holds the number, or adds a record with the remark "双击备注". The history is
// the one in DIR (--history), else the one the program uses: beside the program, or for an
// installed copy in the user's data folder (tools::ProgramFilesFolder). A folder not there yet
// is made, as the program makes its own at its first start (tools::MakeHistoryFolder).
//
// Texts are UTF-8. Messages go to standard error.
// Exit codes: 0 a trace; 1 the service's error reply (printed), or a reply without trace
// lines; 2 bad arguments, or a company that is ambiguous or unknown; 3 the vendor's server
// or the tracking service could not be reached (or the server gave no usable configuration);
// 4 the trace could not be saved.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Deployment.h"
#include "common/ProgramFolder.h"
#include "core/history/store/HistoryStore.h"
#include "core/platform/BlockingEventLoop.h"
#include "core/settings/RemoteConfig.h"
#include "core/text/CodePage.h"
#include "core/text/Json.h"
#include "core/tracking/ParcelQuery.h"
#include "core/tracking/TypedCompany.h"
#include "core/web/TimedFetch.h"

namespace {

using namespace tamsel;

#ifdef TAMSEL_BUILD_PROGRAM_FOLDER
constexpr const char* kBuiltProgramFolder = TAMSEL_BUILD_PROGRAM_FOLDER;
#else
constexpr const char* kBuiltProgramFolder = nullptr;
#endif

constexpr int kTrace = 0;
constexpr int kErrorReply = 1;
constexpr int kBadArguments = 2;
constexpr int kUnreachable = 3;
constexpr int kNotSaved = 4;

struct Arguments {
    std::string vendor = tamsel::deployment::kVendorBaseUrl;
    bool json = false;
    bool save = false;
    std::optional<std::filesystem::path> history;
    std::vector<std::string> positional;
};

int Usage(std::ostream& out, int code) {
    out << "usage: tamsel-query [--vendor URL] [--json] [--save] [--history DIR] COMPANY NUMBER\n"
           "  COMPANY  S-申通, 申通, shentong or st (pinyin initials)\n"
           "  --vendor the vendor's web server (default "
        << tamsel::deployment::kVendorBaseUrl
        << ")\n"
           "  --json   the trace as JSON\n"
           "  --save   keep the trace in the history, as the program does\n"
           "  --history DIR  the folder of that history (default: the program's)\n"
           "exit codes: 0 a trace, 1 an error reply, 2 bad arguments, 3 no connection,\n"
           "            4 not saved\n";
    return code;
}

std::optional<Arguments> Parse(const std::vector<std::string_view>& args) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--json") {
            parsed.json = true;
        } else if (arg == "--save") {
            parsed.save = true;
        } else if ((arg == "--vendor" || arg == "--history") && i + 1 < args.size()) {
            const std::string value(args[++i]);
            if (arg == "--vendor") {
                parsed.vendor = value;
            } else {
                parsed.history = value;
            }
        } else if (arg.starts_with("--vendor=")) {
            parsed.vendor = arg.substr(9);
        } else if (arg.starts_with("--history=")) {
            parsed.history = std::filesystem::path(arg.substr(10));
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else {
            parsed.positional.emplace_back(arg);
        }
    }
    while (parsed.vendor.ends_with('/')) {
        parsed.vendor.pop_back();
    }
    if (parsed.positional.size() != 2 || parsed.vendor.empty()) {
        return std::nullopt;
    }
    return parsed;
}

std::string Utf8(std::string_view gbk) {
    return text::GbkToUtf8(gbk);
}

int Refuse(int code, const std::string& message) {
    std::cerr << "tamsel-query: " << message << "\n";
    return code;
}

// The company box's text for COMPANY, or the exit code after telling why there is none.
std::variant<text::Text, int> CompanyBoxText(const std::string& company) {
    const std::optional<text::Text> gbk = text::Utf8ToGbkStrict(company);
    const tracking::CompanyResolution resolution =
        gbk ? tracking::ResolveTypedCompany(*gbk) : tracking::CompanyResolution{};
    switch (resolution.kind) {
        case tracking::CompanyResolution::Kind::Company:
        case tracking::CompanyResolution::Kind::Typed:
            return resolution.boxText;
        case tracking::CompanyResolution::Kind::Ambiguous: {
            std::string candidates;
            for (const text::Text& item : resolution.candidates) {
                candidates += (candidates.empty() ? "" : "、") + Utf8(item);
            }
            return Refuse(kBadArguments,
                          "“" + company + "”可指多家快递公司：" + candidates + "，请写得更确切些");
        }
        case tracking::CompanyResolution::Kind::Unknown:
            break;
    }
    return Refuse(kBadArguments, "不认识的快递公司“" + company +
                                     "”：请写公司名（申通）、列表中的写法（S-申通）、"
                                     "拼音（shentong）或拼音首字母（st）");
}

// Keeps the trace as the window does: in one store operation, the trace of the record that
// holds the number is updated, else a record is added with the default remark.
history::Status SaveTrace(const std::filesystem::path& folder,
                          const tracking::HistoryPayload& payload) {
    history::HistoryStore store(folder);
    history::FilesResult files;
    store.EnsureHistoryFiles([&](const history::FilesResult& r) { files = r; });
    if (!files.status.ok()) {
        return files.status;
    }
    history::WriteResult written;
    store.FindOrAddHistoryRecord(payload.number, payload.company, payload.times, payload.texts,
                                 text::Text(history::kDefaultRemark),
                                 [&](const history::WriteResult& r) { written = r; });
    return written.status;
}

void PrintTrace(const tracking::ParcelQuery& query, bool json) {
    const auto& lines = query.read.lines;
    if (!json) {
        for (const tracking::TraceLine& line : lines) {
            std::cout << Utf8(line.ftime) << "  " << Utf8(line.context) << "\n";
        }
        return;
    }
    std::cout << "{\"company\": " << text::JsonQuoted(Utf8(query.target.company))
              << ", \"code\": " << text::JsonQuoted(Utf8(query.target.code))
              << ", \"number\": " << text::JsonQuoted(Utf8(query.target.number))
              << ", \"signed\": " << (history::IsSigned(query.payload.texts) ? "true" : "false")
              << ", \"trace\": [";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::cout << (i == 0 ? "" : ", ") << "{\"time\": " << text::JsonQuoted(Utf8(lines[i].ftime))
                  << ", \"description\": " << text::JsonQuoted(Utf8(lines[i].context)) << "}";
    }
    std::cout << "]}\n";
}

int Run(const Arguments& args) {
    const auto boxText = CompanyBoxText(args.positional[0]);
    if (const int* code = std::get_if<int>(&boxText)) {
        return *code;
    }
    const std::optional<text::Text> number = text::Utf8ToGbkStrict(args.positional[1]);
    if (!number) {
        return Refuse(kBadArguments, "单号中有无法查询的字符：" + args.positional[1]);
    }
    if (const auto message = tracking::QueryInputMessage(std::get<text::Text>(boxText), *number)) {
        return Refuse(kBadArguments, Utf8(*message));
    }

    platform::BlockingEventLoop loop;
    web::CookieJar cookies;
    web::FetchFailure failure;
    const settings::RemoteConfig config = settings::FetchRemoteConfig(
        args.vendor, cookies, loop, settings::kRemoteConfigBoundSeconds, &failure);
    if (!settings::IsUsable(config)) {
        const std::string where = settings::RemoteConfigUrl(args.vendor);
        if (failure.failed()) {
            return Refuse(kUnreachable,
                          "无法连接厂商服务器 " + where + "：" + Utf8(failure.detail));
        }
        if (config.size() == 1 && config[0] == web::TimeoutMessage) {
            return Refuse(kUnreachable, "厂商服务器 " + where + " 在 " +
                                            std::to_string(settings::kRemoteConfigBoundSeconds) +
                                            " 秒内没有回答");
        }
        return Refuse(kUnreachable, "厂商服务器 " + where + " 没有给出可用的配置（应为两项，得到 " +
                                        std::to_string(config.size()) + " 项）");
    }

    tracking::RandomDigitSource digits(&loop);
    const tracking::ParcelQuery query = tracking::QueryParcel(
        config[1], std::get<text::Text>(boxText), *number, {loop, cookies, digits});
    switch (query.read.kind) {
        case tracking::QueryReply::Kind::Error:
            return Refuse(query.Unreached() ? kUnreachable : kErrorReply,
                          Utf8(query.read.errorText));
        case tracking::QueryReply::Kind::NoTrace:
            return Refuse(kErrorReply, "快递查询服务的回复中没有跟踪记录");
        case tracking::QueryReply::Kind::Trace:
            break;
    }
    PrintTrace(query, args.json);
    if (args.save) {
        const std::filesystem::path folder =
            args.history.value_or(tools::ProgramFilesFolder(kBuiltProgramFolder));
        if (folder.empty()) {
            return Refuse(kNotSaved,
                          "跟踪记录未能保存：找不到保存历史记录的文件夹，"
                          "请用 --history 指定，或设置 HOME 或 XDG_DATA_HOME");
        }
        if (const std::string why =
                tools::MakeHistoryFolder(folder, args.history.has_value(), kBuiltProgramFolder);
            !why.empty()) {
            return Refuse(kNotSaved,
                          "跟踪记录未能保存：无法建立文件夹 " + folder.string() + "：" + why);
        }
        if (const history::Status saved = SaveTrace(folder, query.payload); !saved.ok()) {
            return Refuse(kNotSaved, "跟踪记录未能保存到 " + (folder / "Date.edb").string() + "：" +
                                         std::string(history::ErrorName(saved.error)) + " " +
                                         saved.detail);
        }
    }
    return kTrace;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const std::string_view arg : args) {
        if (arg == "--help" || arg == "-h") {
            return Usage(std::cout, 0);
        }
    }
    const std::optional<Arguments> parsed = Parse(args);
    if (!parsed) {
        return Usage(std::cerr, kBadArguments);
    }
    return Run(*parsed);
}
