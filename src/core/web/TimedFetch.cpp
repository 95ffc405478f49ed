#include "core/web/TimedFetch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text/CodePage.h"
#include "core/web/CookieStore.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"

namespace tamsel::web {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the caller and its worker; the worker's copy keeps it alive after a time-out.
struct FetchState {
    HttpExchange exchange;
    std::atomic<bool> abort{false};
    std::mutex mutex;
    bool ended = false;                     // guarded by mutex
    platform::EventLoop* waiter = nullptr;  // guarded by mutex; cleared when the caller leaves
};

void RunWorker(const std::shared_ptr<FetchState>& state,
               const std::shared_ptr<detail::CookieStore>& store) {
    detail::PerformRequest(state->exchange, *store, &state->abort);
    std::lock_guard lock(state->mutex);
    state->ended = true;
    if (state->waiter != nullptr) {
        state->waiter->Wake();
    }
}

bool HasEnded(FetchState& state) {
    std::lock_guard lock(state.mutex);
    return state.ended;
}

}  // namespace

text::Text WithHttpScheme(std::string_view url) {
    if (url.starts_with("http://") || url.starts_with("https://")) {
        return text::Text(url);
    }
    text::Text prefixed = "http://";
    prefixed.append(url);
    return prefixed;
}

text::ByteSet TimedFetch(text::Text& url, const FetchOptions& options, CookieJar& cookies,
                         platform::EventLoop& loop) {
    if (options.failure != nullptr) {
        *options.failure = {};
    }
    if (text::Trim(url).empty()) {
        return {};
    }
    url = WithHttpScheme(url);

    auto state = std::make_shared<FetchState>();
    HttpExchange& exchange = state->exchange;
    exchange.urlThenBody = url;
    exchange.methodThenCookies = options.method == Method::Post ? "POST" : "GET";
    exchange.proxy = options.proxy;
    exchange.extraHeaders = options.extraHeaders;
    exchange.requestBody = options.requestBody;
    exchange.cookiesThenHeaders = options.cookies;
    exchange.followRedirects = text::ByteSet(options.followRedirects ? kTrue : kFalse);
    state->waiter = &loop;

    try {
        std::thread(RunWorker, state, cookies.Store()).detach();
    } catch (const std::system_error& error) {
        if (options.failure != nullptr) {
            *options.failure = {FailureKind::Other, error.what()};
        }
        return {};
    }

    const auto timeout =
        std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds) * 1000);
    const Clock::time_point start = Clock::now();
    bool timedOut = false;
    bool ended = false;
    // A wake that ended our wait while our worker still ran was meant for someone else (an
    // outer fetch whose handler started this one); it is passed on before leaving.
    bool passWakeOn = false;
    while (true) {
        const auto remaining =
            timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (remaining.count() > 0) {
            loop.WaitForWake(remaining);
        }
        ended = HasEnded(*state);
        const Clock::duration elapsed = Clock::now() - start;
        timedOut = elapsed >= timeout;  // a worker ending at the limit still counts as late
        if (!ended && !timedOut) {
            passWakeOn = true;
        }
        loop.ProcessPendingEvents();
        if (ended || timedOut) {
            break;
        }
    }
    {
        std::lock_guard lock(state->mutex);
        state->waiter = nullptr;
    }
    if (passWakeOn) {
        loop.Wake();
    }
    if (timedOut) {
        state->abort = true;
        return text::ByteSet(TimeoutMessage);
    }

    if (options.responseHeaders != nullptr) {
        *options.responseHeaders = text::TextOf(exchange.cookiesThenHeaders);
    }
    if (options.receivedCookies != nullptr) {
        *options.receivedCookies = text::TextOf(exchange.methodThenCookies);
    }
    if (options.failure != nullptr) {
        *options.failure = exchange.failure;
    }
    switch (options.conversion) {
        case Conversion::Utf8ToGbk:
            return text::Utf8ToGbk(text::TextOf(exchange.urlThenBody));
        case Conversion::Big5ToSimplified:
            return text::Big5ToSimplified(text::TextOf(exchange.urlThenBody));
        case Conversion::None:
            break;
    }
    return std::move(exchange.urlThenBody);
}

}  // namespace tamsel::web
