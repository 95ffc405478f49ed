/*
 * Parses the updater's single comma-separated argument into an UpdatePlan, and derives the restart
 * arguments from the archive address.
 */
#include "updater/UpdatePlan.h"

namespace tamsel::updater {
namespace {

bool IsWebAddress(std::string_view url) {
    return (url.starts_with("http://") && url.size() > 7) ||
           (url.starts_with("https://") && url.size() > 8);
}

}  // namespace

std::optional<UpdatePlan> ParseUpdatePlan(std::string_view argument) {
    std::vector<std::string_view> fields;
    // Splits on every comma and keeps empty fields: "a,,b," gives four fields, the last one empty,
    // which the count check then rejects.
    while (true) {
        const std::size_t comma = argument.find(',');
        fields.push_back(argument.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        argument.remove_prefix(comma + 1);
    }
    if (fields.size() != 3 || !IsWebAddress(fields[0]) || !IsWebAddress(fields[1])) {
        return std::nullopt;
    }
    // "空" in UTF-8 or in GBK.
    if (fields[2] != "\xE7\xA9\xBA" && fields[2] != "\xBF\xD5") {
        return std::nullopt;
    }
    return UpdatePlan{std::string(fields[0]), std::string(fields[1])};
}

std::optional<UpdatePlan> UpdatePlanFromCommandLine(int argc, const char* const* argv) {
    if (argc != 2 || argv[1] == nullptr) {
        return std::nullopt;
    }
    return ParseUpdatePlan(argv[1]);
}

std::vector<std::string> RestartArguments(const UpdatePlan& plan) {
    constexpr std::string_view kArchivePath = "/TamselExpress.zip";
    const std::string_view url = plan.archiveUrl;
    // The match is case-sensitive; removing the suffix leaves the base without a trailing slash.
    if (!url.ends_with(kArchivePath)) {
        return {};
    }
    return {"--vendor", std::string(url.substr(0, url.size() - kArchivePath.size()))};
}

}  // namespace tamsel::updater
