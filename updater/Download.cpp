/*
 * Runs HTTP(S) transfers on libcurl's easy interface, one handle per call. DownloadToFile and
 * FetchPage each fill a Transfer and hand it to Prepare, which wires the Receive and Progress
 * callbacks to it; curl_easy_perform then runs those callbacks, which share that Transfer as their
 * only state. Receive enforces the byte limit and sends data to the file or the string. Progress
 * polls the cancel flag and throttles the reports. Afterwards DownloadToFile maps the curl code,
 * the HTTP status and the flags Receive set to one DownloadStatus.
 */
#include "updater/Download.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tamsel::updater {
namespace {

// 1 MiB, the byte limit that FetchPage gives its Transfer.
constexpr std::uint64_t kMaxPageBytes = 1 << 20;

struct CurlDelete {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// State shared by the callbacks of one transfer; it must outlive the handle, since Prepare gives
// libcurl its address. The callers set one of file and memory, and Receive writes to memory
// whenever it is non-null.
struct Transfer {
    const std::function<void(const DownloadProgress&)>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
    int writeError = 0;             // errno of a failed write to the file
    std::FILE* file = nullptr;      // the archive goes here,
    std::string* memory = nullptr;  // or the page here
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // When progress was last reported; none yet before the first report.
    std::optional<std::chrono::steady_clock::time_point> lastReport;
};

// Reports `received` of `total` bytes (0 while unknown) with the average speed so far.
void Report(Transfer& transfer, std::uint64_t received, std::uint64_t total,
            std::chrono::steady_clock::time_point now) {
    const std::chrono::duration<double> elapsed = now - transfer.start;
    DownloadProgress progress;
    progress.received = received;
    progress.total = total;
    // An average since the start, not the current rate: 2000000 bytes received 4 s in gives 500000
    // bytes/s. Zero elapsed time gives 0 instead of a division by zero.
    progress.bytesPerSecond = elapsed.count() > 0 ? double(received) / elapsed.count() : 0;
    transfer.lastReport = now;
    (*transfer.progress)(progress);
}

size_t Receive(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Checked before anything is stored, so the body never passes maxBytes: with maxBytes 100, 90
    // received and a 16-byte chunk, 106 > 100 and the whole chunk is dropped. This catches bodies
    // with no announced length, which CURLOPT_MAXFILESIZE cannot.
    if (transfer.received + bytes > transfer.maxBytes) {
        transfer.tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    transfer.received += bytes;
    if (transfer.memory != nullptr) {
        transfer.memory->append(data, bytes);
        return bytes;
    }
    const std::size_t written = std::fwrite(data, 1, bytes, transfer.file);
    if (written != bytes) {
        // The short count is returned as is, which libcurl treats as a write error; EIO is
        // recorded when fwrite left errno at zero.
        transfer.writeError = errno != 0 ? errno : EIO;
    }
    return written;
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // A non-zero return makes libcurl abort the transfer, so a cancel takes effect at the next
    // progress call.
    if (transfer.cancel->load()) {
        return 1;
    }
    if (transfer.progress != nullptr && *transfer.progress) {
        const auto time = std::chrono::steady_clock::now();
        // The first call always reports; later ones report only once kProgressInterval has passed
        // since the previous report.
        if (!transfer.lastReport || time - *transfer.lastReport >= kProgressInterval) {
            Report(transfer, static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total),
                   time);
        }
    }
    return 0;
}

std::unique_ptr<CURL, CurlDelete> Prepare(const std::string& url, Transfer& transfer) {
    std::unique_ptr<CURL, CurlDelete> curl(curl_easy_init());
    if (!curl) {
        return curl;
    }
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only http and https, for the first request and for each of at most 5 redirects.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // An empty proxy string makes libcurl use no proxy, including any named in the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // libcurl then uses no signals, so the transfer can run on any thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    // A rate below 1 byte/s for 30 s aborts the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
    // Lets libcurl refuse a body whose announced length is over the limit before any of it
    // arrives; Receive enforces the same limit on the bytes themselves.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    return curl;
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& file,
                              const std::function<void(const DownloadProgress&)>& progress,
                              const std::atomic<bool>& cancel, std::uint64_t maxBytes) {
    DownloadResult result;
    // Opened before the handle, so an unwritable path fails with no network traffic; "wb"
    // truncates an existing file.
    std::unique_ptr<std::FILE, FileClose> out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        result.status = DownloadStatus::WriteFailed;
        result.detail = file.string() + ": " + std::strerror(errno);
        return result;
    }
    Transfer transfer;
    transfer.progress = &progress;
    transfer.cancel = &cancel;
    transfer.maxBytes = maxBytes;
    transfer.file = out.get();
    auto curl = Prepare(url, transfer);
    if (!curl) {
        // No handle: the result keeps its default Failed status, with no detail.
        return result;
    }
    const CURLcode code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    curl_off_t announced = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // libcurl gives -1 when no Content-Length came; both that and 0 become 0, meaning unknown.
    result.announced = announced > 0 ? static_cast<std::uint64_t>(announced) : 0;
    result.received = transfer.received;
    result.detail = curl_easy_strerror(code);
    // Flushed here so stdio's buffered bytes reach the file while a failure can still be reported;
    // the file is closed when out leaves scope.
    const bool flushed = std::fflush(out.get()) == 0;
    if (!flushed && transfer.writeError == 0) {
        transfer.writeError = errno != 0 ? errno : EIO;
    }
    // The final report, whatever the interval let through last.
    if (progress && !cancel.load()) {
        Report(transfer, transfer.received, result.announced, std::chrono::steady_clock::now());
    }

    // The first matching cause wins: cancel, then size, then writing, then a short body, then
    // anything else. A 500 response whose body stopped at 800 of 1000 announced bytes is Cut; a
    // 404 delivered whole is Failed.
    if (cancel.load()) {
        result.status = DownloadStatus::Cancelled;
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.status = DownloadStatus::TooLarge;
    } else if (transfer.writeError != 0) {
        result.status = DownloadStatus::WriteFailed;
        result.detail = file.string() + ": " + std::strerror(transfer.writeError);
    } else if (code == CURLE_PARTIAL_FILE ||
               (code == CURLE_OK && result.announced > 0 && result.received < result.announced)) {
        result.status = DownloadStatus::Cut;
    } else if (code != CURLE_OK || result.httpStatus >= 400) {
        result.status = DownloadStatus::Failed;
    } else {
        result.status = DownloadStatus::Complete;
    }
    return result;
}

std::optional<std::string> FetchPage(const std::string& url, const std::atomic<bool>& cancel) {
    std::string body;
    Transfer transfer;
    transfer.cancel = &cancel;
    transfer.maxBytes = kMaxPageBytes;
    transfer.memory = &body;
    auto curl = Prepare(url, transfer);
    if (!curl) {
        return std::nullopt;
    }
    // An overall limit for the page alone; the file download has none and relies on the low-speed
    // abort.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 15L);
    long status = 0;
    const CURLcode code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Any status below 400 counts as a page. A body that passed 1 MiB also ends here, because
    // Receive stopped it with a write error.
    if (code != CURLE_OK || status >= 400) {
        return std::nullopt;
    }
    return body;
}

}  // namespace tamsel::updater
