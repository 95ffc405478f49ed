#pragma once
// Reading a small file whole, only when it is a regular file (or a link to one). A FIFO, a
// device or a socket at the path is never read: opening a FIFO for reading waits for a
// writer, for good if none comes, and a device may do something of its own when opened. So
// the path is looked at first (through a symbolic link), the open cannot wait (O_NONBLOCK),
// and what was opened is looked at again, in case the file was swapped in between.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tamsel::platform {

enum class ReadOutcome {
    Read,     // `bytes` holds the whole file
    Missing,  // nothing at the path
    Failed,   // not a regular file, larger than the limit, or the read failed
};

// Appends the file's bytes to `bytes`; on Failed, what was read so far may be there.
ReadOutcome ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                            std::string& bytes);

}  // namespace tamsel::platform
