#include "core/web/PerformRequest.h"

#include <charconv>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/CookiePaths.h"
#include "core/web/CookieStore.h"
#include "core/web/CurlHandles.h"
#include "core/web/RequestHeaders.h"
#include "core/web/UrlParts.h"

namespace tamsel::web {
namespace detail {
namespace {

// What the callbacks of one transfer write into. Each request of a redirect chain starts over.
struct Reply {
    text::ByteSet body;
    text::Text headers;
    bool headersComplete = false;
    long long announcedLength = -1;  // the current response's Content-Length, -1 when none
    bool responseBegun = false;      // a header line of the current request's response came
    bool tooLarge = false;           // the body or the header text went over kMaxReplyBytes
    FetchFailure failure;            // why the transfer did not complete
    const std::atomic<bool>* abort = nullptr;
    const CookieStore* store = nullptr;

    bool Stopped() const { return (abort != nullptr && abort->load()) || store->closed(); }
};

// libcurl calls these from C; nothing may throw through them.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& reply = *static_cast<Reply*>(user);
    const std::size_t n = size * count;
    if (reply.body.size() + n > kMaxReplyBytes) {
        reply.tooLarge = true;
        return 0;  // abandons the transfer: a failed read
    }
    try {
        reply.body.append(data, n);
    } catch (...) {
        return 0;
    }
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& reply = *static_cast<Reply*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    reply.responseBegun = true;
    if (line.starts_with("HTTP/")) {  // a new response (after a redirect, or 1xx) starts over
        reply.headers.clear();
        reply.headersComplete = false;
        reply.announcedLength = -1;
    } else if (reply.headersComplete) {
        return n;  // trailers of a chunked body are not part of the header text
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    static constexpr std::string_view kLength = "Content-Length:";
    if (line.size() > kLength.size() &&
        text::EqualsIgnoreCase(line.substr(0, kLength.size()), kLength)) {
        const std::string_view value = text::TrimView(line.substr(kLength.size()), " \t");
        long long length = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc() && end == value.data() + value.size()) {
            reply.announcedLength = length;
        }
    }
    if (reply.headers.size() + line.size() + 2 > kMaxReplyBytes) {
        reply.tooLarge = true;
        return 0;
    }
    try {
        reply.headers.append(line).append(text::kCrLf);
    } catch (...) {
        return 0;
    }
    reply.headersComplete = line.empty();
    if (reply.headersComplete && reply.announcedLength > static_cast<long long>(kMaxReplyBytes)) {
        reply.tooLarge = true;
        return 0;  // a body announced over the limit is not even read; the headers stay
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Reply*>(user)->Stopped() ? 1 : 0;
}

FetchFailure Failure(std::string detail, FailureKind kind = FailureKind::Other) {
    return {kind, std::move(detail)};
}

// What a transfer that libcurl ended with `result` comes to. A reply that had begun and then
// broke off (the connection closed before the announced length or the last chunk, or reset)
// is incomplete; libcurl's words for an abandoned large reply ("Failure writing output") would
// only mislead.
FetchFailure TransferFailure(const Reply& reply, CURLcode result, const char* error) {
    std::string detail = error[0] != '\0' ? error : Curl().easy_strerror(result);
    if (reply.tooLarge) {
        return Failure(std::move(detail), FailureKind::TooLarge);
    }
    const bool cut = result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR;
    if (cut && reply.responseBegun && !reply.Stopped()) {
        return Failure(std::move(detail), FailureKind::Incomplete);
    }
    return Failure(std::move(detail));
}

// Host names as a connection can use them; anything else (user info, spaces...) is refused.
bool IsUsableHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The header block as libcurl's list: one entry per line, then the empty entries that stop
// libcurl from adding its own lines of those names.
bool FillHeaderList(HeaderList& list, std::string_view block, bool emptyPost) {
    std::size_t from = 0;
    while (from < block.size()) {
        std::size_t end = block.find_first_of("\r\n", from);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        if (end > from && !list.Append(std::string(block.substr(from, end - from)).c_str())) {
            return false;
        }
        from = end + 1;
    }
    for (const char* suppressed : {"Accept:", "Expect:", "Content-Type:"}) {
        if (!list.Append(suppressed)) {
            return false;
        }
    }
    // A POST without a body still says so ("Content-Length: 0", added by libcurl), as HTTP/1.1
    // asks; otherwise a server may wait for a body until its read time-out.
    return emptyPost || list.Append("Content-Length:");
}

struct Request {
    text::Text url;
    text::Text method;
    text::Text proxy;
    text::Text extraHeaders;
    std::string_view body;
    text::Text cookies;
    bool followRedirects = false;
};

// One request on the wire: the first, or one that a redirect asks for.
struct Hop {
    std::string url;  // absolute, as libcurl takes it
    text::Text method;
    std::string_view body;
    bool bodyDropped = false;  // a POST that a redirect turned into a GET
};

// Redirects followed at most, as a browser would.
constexpr int kMaxRedirects = 20;

// Sets what changes from one request of a redirect chain to the next: address, method, body
// and the header block, which describes a body only when the request carries one.
bool PrepareHop(CURL* e, const Request& request, const Hop& hop, HeaderList& headers) {
    const text::Text block = CompleteRequestHeaders(
        request.url, hop.method,
        hop.bodyDropped ? WithoutBodyHeaders(request.extraHeaders) : request.extraHeaders, hop.body,
        request.cookies);
    const bool emptyPost =
        hop.method == "POST" && hop.body.empty() && !text::Contains(block, "Content-Length", true);
    if (!FillHeaderList(headers, block, emptyPost)) {
        return false;
    }
    Curl().easy_setopt(e, CURLOPT_URL, hop.url.c_str());
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (hop.method == "POST") {
        Curl().easy_setopt(e, CURLOPT_POST, 1L);
        Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hop.body.size()));
        Curl().easy_setopt(e, CURLOPT_POSTFIELDS, hop.body.data());
    } else {
        Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    return true;
}

// The request a redirect answer asks for, when it is one to follow: 301, 302 and 303 turn a
// POST into a GET without the body, 307 and 308 repeat the method and the body.
std::optional<Hop> NextHop(CURL* e, const Hop& hop) {
    long status = 0;
    char* location = nullptr;
    Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    Curl().easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    const bool followed =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!followed || location == nullptr) {
        return std::nullopt;
    }
    Hop next = hop;
    next.url = RequestTargetOf(location);
    if (status != 307 && status != 308 && hop.method == "POST") {
        next.method = "GET";
        next.body = {};
        next.bodyDropped = true;
    }
    return next;
}

// Cookies after each response. Those it set without a Path move to "/" in the jar that holds
// them, and those it deleted without a Path leave "/". A request with its own cookie text has a
// private jar: what arrived there goes to the shared store as it is, deletions included (the
// store hides expired lines), and the jar is emptied, so that the next request of the chain again
// sends only the caller's cookie text. Its rooting is done in the store, which holds the cookies
// at "/" that a deletion without a Path takes away.
void SettleCookies(CURL* e, const Hop& hop, const Reply& reply, bool ownCookies,
                   CookieStore& store) {
    long status = 0;
    Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Without a response of this request, the header text is still the previous one's.
    const long long now = static_cast<long long>(std::time(nullptr));
    const std::vector<UnpathedCookie> unpathed =
        status != 0 ? CookiesWithoutPath(reply.headers, now) : std::vector<UnpathedCookie>();
    std::string host;
    std::string path;
    text::Text defaultPath = "/";
    if (!unpathed.empty() && HostAndPathOf(hop.url, host, path)) {
        defaultPath = DefaultCookiePath(path);
    }
    // Only a cookie kept below "/" moves; the jar, maybe the whole store, is read only then.
    const bool rooting = defaultPath != "/";
    if (!ownCookies) {
        if (rooting) {
            for (const std::string& line :
                 RootingLines(CookieLinesOf(e), unpathed, host, defaultPath)) {
                Curl().easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
            }
        }
        return;
    }
    store.Add(CookieLinesOf(e));
    Curl().easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
    if (rooting) {
        store.Add(RootingLines(store.List(), unpathed, host, defaultPath));
    }
}

// Runs the request and the redirects it follows; true when the last transfer completed. The
// easy handle is gone before the transfer counts as ended, so a store that waits for its
// transfers knows libcurl is done with them.
bool Transfer(const Request& request, CookieStore& store, Reply& reply, bool& noHandle) {
    const bool secure = IsSecureUrl(request.url);
    const text::Text host = HostOf(request.url);
    const int port = PortOf(request.url);
    if (request.method != "GET" && request.method != "POST") {
        reply.failure = Failure("unsupported method " + request.method);
        return false;
    }
    if (!IsUsableHost(host) || port < 1 || port > 65535) {
        reply.failure = Failure("malformed address " + request.url);
        return false;
    }
    const CookieStore::Transfer transfer(store);
    if (!transfer.registered()) {
        reply.failure = Failure("the program is ending");
        return false;
    }

    EasyHandle easy = NewEasyHandle();
    if (easy == nullptr) {
        noHandle = true;
        reply.failure = Failure(LoadCurl() ? std::string("no request handle") : CurlLoadFailure());
        return false;
    }
    CURL* const e = easy.get();
    const bool ownCookies = !text::Trim(request.cookies).empty();
    reply.store = &store;

    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Redirects are followed here, one request at a time, so that each gets its own header
    // block and cookies (see NextHop, SettleCookies).
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy text also keeps libcurl from taking one from the environment.
    const text::Text proxy = secure ? text::Text() : request.proxy;
    Curl().easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    Curl().easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    // libcurl leaves this line out when the header block holds a User-Agent line of its own.
    const text::Text agent = AgentOf(request.extraHeaders);
    Curl().easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());  // libcurl copies it
    // With a cookie text of its own the request gets a private, empty jar: it sends nothing
    // from the store, and what its replies set is copied into the store (SettleCookies).
    if (!ownCookies && store.share() != nullptr) {
        Curl().easy_setopt(e, CURLOPT_SHARE, store.share());
    }
    Curl().easy_setopt(e, CURLOPT_COOKIEFILE, "");
    Curl().easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, &reply);
    Curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Curl().easy_setopt(e, CURLOPT_XFERINFODATA, &reply);
    Curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    char error[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, error);

    const bool follow = secure || request.followRedirects;
    Hop hop{std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
                RequestTargetOf(PathOf(request.url)),
            request.method, request.body};
    for (int redirects = 0;; ++redirects) {
        HeaderList headers;
        if (!PrepareHop(e, request, hop, headers)) {
            noHandle = redirects == 0;
            reply.failure = Failure("no request handle");
            return false;
        }
        reply.body.clear();
        reply.responseBegun = false;
        const CURLcode result = Curl().easy_perform(e);
        SettleCookies(e, hop, reply, ownCookies, store);
        if (result != CURLE_OK) {
            reply.failure = TransferFailure(reply, result, error);
            return false;
        }
        std::optional<Hop> next = follow ? NextHop(e, hop) : std::nullopt;
        if (!next) {
            return true;
        }
        if (redirects == kMaxRedirects || reply.Stopped()) {
            reply.failure =
                Failure(reply.Stopped() ? "the transfer was stopped" : "too many redirects");
            return false;  // the last answer is a redirect that is not followed any further
        }
        hop = std::move(*next);
    }
}

}  // namespace

void PerformRequest(HttpExchange& exchange, CookieStore& store, const std::atomic<bool>* abort) {
    Request request;
    request.url = text::TextOf(exchange.urlThenBody);
    request.method = text::TextOf(exchange.methodThenCookies);
    request.proxy = text::TextOf(exchange.proxy);
    request.extraHeaders = text::TextOf(exchange.extraHeaders);
    request.body = exchange.requestBody;
    request.cookies = text::TextOf(exchange.cookiesThenHeaders);
    request.followRedirects = text::TextOf(exchange.followRedirects) == kTrue;

    Reply reply;
    reply.abort = abort;
    bool noHandle = false;
    const bool completed = Transfer(request, store, reply, noHandle);
    if (noHandle) {
        // No request could be made at all: only the body and the redirect slot are cleared.
        exchange.urlThenBody.clear();
        exchange.followRedirects.clear();
        exchange.failure = std::move(reply.failure);
        return;
    }
    if (!reply.headersComplete) {
        reply.headers.clear();
    }
    exchange.urlThenBody = completed ? std::move(reply.body) : text::ByteSet();
    exchange.methodThenCookies = CollectCookies(reply.headers);
    exchange.cookiesThenHeaders = std::move(reply.headers);
    exchange.failure = completed ? FetchFailure() : std::move(reply.failure);
}

}  // namespace detail

void PerformRequest(HttpExchange& exchange, CookieJar& cookies, const std::atomic<bool>* abort) {
    detail::PerformRequest(exchange, *cookies.Store(), abort);
}

}  // namespace tamsel::web
