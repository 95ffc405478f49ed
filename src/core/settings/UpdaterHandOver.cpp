/*
 * Writes the updater image that the program carries into the program directory and launches it
 * with one comma-joined argument. HandOverToUpdater writes through ReplaceFileAtomically first.
 * Only when that succeeds does it convert UpdaterArgument from GBK to UTF-8 and pass it to the
 * launcher as a single entry.
 */
#include "core/settings/UpdaterHandOver.h"

#include <string>

#include "core/platform/AtomicFile.h"
#include "core/text/CodePage.h"

namespace tamsel::settings {

// With base B the result is B/TamselExpress.zip,B/336_280.htm followed by the last field. A
// trailing slash in B gives a double slash in both paths.
text::Text UpdaterArgument(std::string_view vendorBase) {
    text::Text argument(vendorBase);
    argument.append(kUpdateArchivePath);
    argument += ",";
    argument.append(vendorBase);
    argument.append(kUpdatePagePath);
    argument += ",";
    argument.append(kNothingFurther);
    return argument;
}

HandOverResult HandOverToUpdater(const std::filesystem::path& programDir,
                                 std::span<const std::uint8_t> image, std::string_view vendorBase,
                                 platform::ProcessLauncher& launcher) {
    HandOverResult result;
    const std::filesystem::path updater = programDir / kUpdaterFileName;
    // Any symbolic link named Update is replaced itself, never written through.
    constexpr auto kExecutable =
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
        std::filesystem::perms::others_exec;
    // An empty image writes nothing and reports written as false. kExecutable is mode 0755: all
    // rights for the owner, read and execute for the rest.
    result.written =
        !image.empty() &&
        platform::ReplaceFileAtomically(
            updater, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
            {.mode = kExecutable, .followLinks = false})
            .ok();
    if (!result.written) {
        return result;
    }
    // started is whatever the launcher reports after waiting at most kUpdaterStartWait.
    result.started = launcher.StartDetached(updater, {text::GbkToUtf8(UpdaterArgument(vendorBase))},
                                            kUpdaterStartWait);
    return result;
}

}  // namespace tamsel::settings
