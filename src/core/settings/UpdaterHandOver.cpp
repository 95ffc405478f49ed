#include "core/settings/UpdaterHandOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/text/CodePage.h"

namespace tamsel::settings {
namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the file beside its final name and renames it into place.
bool WriteExecutable(const std::filesystem::path& target, std::span<const std::uint8_t> image) {
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, image) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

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
    result.written = !image.empty() && WriteExecutable(updater, image);
    if (!result.written) {
        return result;
    }
    result.started = launcher.StartDetached(updater, {text::GbkToUtf8(UpdaterArgument(vendorBase))},
                                            kUpdaterStartWait);
    return result;
}

}  // namespace tamsel::settings
