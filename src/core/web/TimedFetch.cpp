/*
 * Runs one request on a detached worker thread and lets the calling thread wait for it with a
 * time-out counted from the start, while the caller's event loop keeps running. The caller and the
 * worker share a FetchState: the worker fills its exchange and sets `ended`, waking the registered
 * loop, and the caller sets `abort` when it stops waiting. PendingFetch's constructor starts the
 * worker and Wait() collects the results, once; TimedFetch does both at once.
 */
#include "core/web/TimedFetch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text/CodePage.h"
#include "core/web/CookieStore.h"
#include "core/web/FetchHelper.h"
#include "core/web/HttpExchange.h"
#include "core/web/PerformRequest.h"

namespace tamsel::web {

namespace detail {

// Shared by the caller and its worker; the worker's copy keeps it alive after a time-out.
struct FetchState {
    // Filled by the constructor and rewritten by the worker: afterwards urlThenBody holds the
    // reply body, methodThenCookies the collected cookies and cookiesThenHeaders the raw header
    // text.
    HttpExchange exchange;
    // Polled by the engine; set by the destructor of a fetch never waited for and by Wait() at a
    // time-out.
    std::atomic<bool> abort{false};
    std::mutex mutex;
    bool ended = false;                     // guarded by mutex
    platform::EventLoop* waiter = nullptr;  // guarded by mutex; set while the caller waits
    FetchFailure startFailure;              // the worker could not be started
};

}  // namespace detail

namespace {

using Clock = std::chrono::steady_clock;
using detail::FetchState;

// The thread holds its own copies of both shared pointers, so the state and the cookie store
// outlive a caller that has already returned.
void RunWorker(const std::shared_ptr<FetchState>& state,
               const std::shared_ptr<detail::CookieStore>& store,
               const std::filesystem::path& helper) {
    if (helper.empty()) {
        detail::PerformRequest(state->exchange, *store, &state->abort);
    } else {
        detail::PerformRequestInHelper(state->exchange, *store, &state->abort, helper);
    }
    // Waking under the lock keeps Wait() from clearing `waiter` between the check and the Wake()
    // call.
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

PendingFetch::PendingFetch(text::Text& url, const FetchOptions& options, CookieJar& cookies)
    : options_(options), start_(Clock::now()) {
    // Cleared first, so a blank address, for which nothing starts, leaves no failure from an
    // earlier use.
    if (options_.failure != nullptr) {
        *options_.failure = {};
    }
    if (text::Trim(url).empty()) {
        return;
    }
    url = WithHttpScheme(url);

    state_ = std::make_shared<FetchState>();
    HttpExchange& exchange = state_->exchange;
    exchange.urlThenBody = url;
    exchange.methodThenCookies = options_.method == Method::Post ? "POST" : "GET";
    exchange.proxy = options_.proxy;
    exchange.extraHeaders = options_.extraHeaders;
    exchange.requestBody = options_.requestBody;
    exchange.cookiesThenHeaders = options_.cookies;
    exchange.followRedirects = text::ByteSet(options_.followRedirects ? kTrue : kFalse);

    try {
        std::thread(RunWorker, state_, cookies.Store(), options_.helper).detach();
    } catch (const std::system_error& error) {
        state_->startFailure = {FailureKind::Other, error.what()};
        // No worker exists yet, so no lock is needed; Wait() reports startFailure before it looks
        // at `ended`.
        state_->ended = true;
    }
}

PendingFetch::~PendingFetch() {
    if (state_ != nullptr) {
        state_->abort = true;  // nobody waits for it any more
    }
}

PendingFetch::PendingFetch(PendingFetch&&) noexcept = default;
PendingFetch& PendingFetch::operator=(PendingFetch&&) noexcept = default;

text::ByteSet PendingFetch::Wait(platform::EventLoop& loop) {
    // Moving the state out makes a second Wait() return empty bytes and keeps the destructor from
    // aborting a fetch that was waited for.
    const std::shared_ptr<FetchState> state = std::move(state_);
    if (state == nullptr) {
        return {};
    }
    if (state->startFailure.kind != FailureKind::None) {
        if (options_.failure != nullptr) {
            *options_.failure = state->startFailure;
        }
        return {};
    }
    bool ended = false;
    {
        std::lock_guard lock(state->mutex);
        state->waiter = &loop;
        ended = state->ended;  // a worker that ended before now woke nobody
    }

    const auto timeout =
        std::chrono::milliseconds(static_cast<long long>(options_.timeoutSeconds) * 1000);
    // A worker ending at the limit still counts as late, also one that ended before the wait.
    bool timedOut = Clock::now() - start_ >= timeout;
    // A wake that ended our wait while our worker still ran was meant for someone else (an
    // outer fetch whose handler started this one); it is passed on before leaving.
    bool passWakeOn = false;
    while (!ended && !timedOut) {
        const auto remaining =
            timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
        if (remaining.count() > 0) {
            // Pending events are run below even when no time remains, before the loop ends.
            loop.WaitForWake(remaining);
        }
        ended = HasEnded(*state);
        timedOut = Clock::now() - start_ >= timeout;
        if (!ended && !timedOut) {
            passWakeOn = true;
        }
        // A handler run here may start a nested fetch on this same loop; that fetch's wake can end
        // our WaitForWake early, which is what passWakeOn records.
        loop.ProcessPendingEvents();
    }
    {
        std::lock_guard lock(state->mutex);
        state->waiter = nullptr;
    }
    if (passWakeOn) {
        loop.Wake();
    }
    if (timedOut) {
        // The worker goes on alone until it notices the flag; it keeps the state alive by itself.
        state->abort = true;
        return text::ByteSet(TimeoutMessage);
    }

    HttpExchange& exchange = state->exchange;
    if (options_.responseHeaders != nullptr) {
        *options_.responseHeaders = text::TextOf(exchange.cookiesThenHeaders);
    }
    if (options_.receivedCookies != nullptr) {
        *options_.receivedCookies = text::TextOf(exchange.methodThenCookies);
    }
    if (options_.failure != nullptr) {
        *options_.failure = exchange.failure;
    }
    switch (options_.conversion) {
        case Conversion::Utf8ToGbk:
            return text::Utf8ToGbk(text::TextOf(exchange.urlThenBody));
        case Conversion::Big5ToSimplified:
            return text::Big5ToSimplified(text::TextOf(exchange.urlThenBody));
        case Conversion::None:
            break;
    }
    // The worker has ended, so moving the body out of the shared record races with nothing.
    return std::move(exchange.urlThenBody);
}

text::ByteSet TimedFetch(text::Text& url, const FetchOptions& options, CookieJar& cookies,
                         platform::EventLoop& loop) {
    // Wait() takes the state out of the temporary, so its destructor does not abort the finished
    // fetch.
    return PendingFetch(url, options, cookies).Wait(loop);
}

}  // namespace tamsel::web
