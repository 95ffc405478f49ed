#pragma once
// Handing over to the updater: the program writes the updater it carries next to itself as
// "Update" and starts it with one argument, then ends.
//
// The argument is three fields joined by commas without spaces:
//     <vendor>/TamselExpress.zip,<vendor>/336_280.htm,空
// the update archive, the page the updater shows meanwhile, and "空" for nothing further to
// do. It is passed as one argv entry of its own (UTF-8, as Linux programs read their command
// line), never through a shell, so a program directory with spaces works.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/platform/ProcessLauncher.h"
#include "core/text/GbkText.h"

namespace tamsel::settings {

inline constexpr std::string_view kUpdaterFileName = "Update";
inline constexpr std::string_view kUpdateArchivePath = "/TamselExpress.zip";
inline constexpr std::string_view kUpdatePagePath = "/336_280.htm";
// "空"
inline constexpr std::string_view kNothingFurther = "\xBF\xD5";
inline constexpr std::chrono::milliseconds kUpdaterStartWait{1000};

// The updater's argument (GBK).
text::Text UpdaterArgument(std::string_view vendorBase);

struct HandOverResult {
    bool written = false;  // <programDir>/Update holds the image, mode 0755
    bool started = false;
};

// Writes `image` to <programDir>/Update (through a temporary file and a rename, so a running
// or half-written older copy is replaced as a whole) and starts it with UpdaterArgument
// through `launcher`, waiting at most kUpdaterStartWait. Nothing is started when the file
// could not be written.
HandOverResult HandOverToUpdater(const std::filesystem::path& programDir,
                                 std::span<const std::uint8_t> image, std::string_view vendorBase,
                                 platform::ProcessLauncher& launcher);

}  // namespace tamsel::settings
