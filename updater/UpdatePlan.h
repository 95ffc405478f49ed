#pragma once
// The updater's one argument: three fields joined by commas without spaces,
//     <archive address>,<page address>,<what to do then>
// the addresses http or https, and the third field "空" (in UTF-8, or GBK as older callers
// wrote it) for nothing further to do; no other value is known.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::updater {

struct UpdatePlan {
    std::string archiveUrl;
    std::string pageUrl;
};

std::optional<UpdatePlan> ParseUpdatePlan(std::string_view argument);

// The plan from the updater's command line as the system gives it to main: exactly one
// argument, parsed as its raw bytes (no decoding, so the GBK "空" still matches). Read it
// before anything that rewrites or decodes the command line.
std::optional<UpdatePlan> UpdatePlanFromCommandLine(int argc, const char* const* argv);

// The arguments to start the program again with: "--vendor <base>" when the archive address
// is <base>/TamselExpress.zip (the vendor the program was using), none otherwise.
std::vector<std::string> RestartArguments(const UpdatePlan& plan);

// The program the updater offers to start again, in the program directory.
inline constexpr std::string_view kProgramFileName = "tamsel";

}  // namespace tamsel::updater
