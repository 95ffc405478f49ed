#pragma once
// Downloads over HTTP(S) on libcurl for the updater: the archive into a file with progress and
// cancel, and the page into memory. Only http and https, also after redirects; no proxy from
// the environment; a transfer that stalls for 30 s fails.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tamsel::updater {

struct DownloadProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;  // 0 while unknown
    double bytesPerSecond = 0;
};

enum class DownloadStatus {
    Complete,
    Cancelled,
    Failed,       // no connection, an error status, a stalled transfer
    Cut,          // the body ended before its announced length
    TooLarge,     // more than the byte limit
    WriteFailed,  // the file could not be written
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::Failed;
    long httpStatus = 0;
    std::uint64_t received = 0;
    std::uint64_t announced = 0;  // the Content-Length, 0 when none came
    std::string detail;           // libcurl's or the system's words
};

// Progress is reported at most this often during a download, and once more at its end.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// Writes the body of `url` into `file` (created, or truncated). `progress` is called from this
// thread at most every kProgressInterval and once at the end (not after a cancel); the
// download stops soon after `cancel` becomes true.
DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& file,
                              const std::function<void(const DownloadProgress&)>& progress,
                              const std::atomic<bool>& cancel, std::uint64_t maxBytes);

// The body of a page of at most 1 MiB, within 15 s; nothing on an error status or failure.
std::optional<std::string> FetchPage(const std::string& url, const std::atomic<bool>& cancel);

}  // namespace tamsel::updater
