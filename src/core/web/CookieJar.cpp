/*
 * Keeps the process's cookies and the count of transfers using them. Until share() is first
 * called, the cookies live as lines in held_. That call sets shareAsked_, builds the libcurl share
 * once and hands it the held lines; from then on List and Add go through the share. Transfers are
 * counted under mutex_, and Close waits on ended_ for the count to reach zero.
 */
#include "core/web/CookieJar.h"

#include <ctime>

#include "core/web/CookieLines.h"
#include "core/web/CookieStore.h"

namespace tamsel::web {

namespace detail {

CookieStore::CookieStore() = default;

CURLSH* CookieStore::share() const {
    std::call_once(shareMade_, [this] {
        std::vector<std::string> held;
        {
            std::lock_guard lock(heldMutex_);
            // shareAsked_ is set and held_ emptied before libcurl is tried, so Add stops writing
            // to held_ at once. If loading or any setopt fails, those lines are dropped and share_
            // stays null, because call_once never runs its body again.
            shareAsked_ = true;
            held.swap(held_);
        }
        if (!LoadCurl()) {
            return;
        }
        share_.reset(Curl().share_init());
        if (share_ == nullptr) {
            return;
        }
        // share() is const, while the callbacks get this pointer back as their void* user data.
        void* const self = const_cast<CookieStore*>(this);
        if (Curl().share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieStore::Lock) !=
                CURLSHE_OK ||
            Curl().share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock) !=
                CURLSHE_OK ||
            Curl().share_setopt(share_.get(), CURLSHOPT_USERDATA, self) != CURLSHE_OK ||
            Curl().share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) !=
                CURLSHE_OK) {
            share_.reset();
            return;
        }
        // share_ is used directly here, because calling share() inside its own call_once would not
        // return.
        AddToShare(held);
    });
    return share_.get();
}

void CookieStore::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // locks_ holds one mutex per kind of shared data; a kind outside its range takes no lock.
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
        static_cast<CookieStore*>(self)->locks_[data].lock();
    }
}

void CookieStore::Unlock(CURL*, curl_lock_data data, void* self) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
        static_cast<CookieStore*>(self)->locks_[data].unlock();
    }
}

std::vector<std::string> CookieStore::List() const {
    std::vector<std::string> lines;
    bool held = false;
    {
        std::lock_guard lock(heldMutex_);
        if (!shareAsked_) {
            lines = held_;
            held = true;
        }
    }
    if (!held) {
        EasyHandle easy = NewEasyHandle();
        if (easy == nullptr || share() == nullptr ||
            Curl().easy_setopt(easy.get(), CURLOPT_SHARE, share()) != CURLE_OK) {
            return {};
        }
        lines = CookieLinesOf(easy.get());
    }
    // libcurl lists a cookie whose expiry has passed until its next request or reply drops it,
    // and held lines pass their expiry as well.
    const long long now = static_cast<long long>(std::time(nullptr));
    std::erase_if(lines, [now](const std::string& line) { return IsExpiredLine(line, now); });
    return lines;
}

void CookieStore::Add(const std::vector<std::string>& lines) {
    {
        std::lock_guard lock(heldMutex_);
        if (!shareAsked_) {
            TakeCookieLines(held_, lines, static_cast<long long>(std::time(nullptr)));
            return;
        }
    }
    // heldMutex_ is released before share() is called, since making the share takes heldMutex_
    // too.
    if (share() != nullptr) {
        AddToShare(lines);
    }
}

void CookieStore::AddToShare(const std::vector<std::string>& lines) const {
    EasyHandle easy = NewEasyHandle();
    if (lines.empty() || easy == nullptr ||
        Curl().easy_setopt(easy.get(), CURLOPT_SHARE, share_.get()) != CURLE_OK) {
        return;
    }
    for (const std::string& line : lines) {
        // The result is not checked, so a line libcurl refuses is passed over.
        Curl().easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
    }
}

bool CookieStore::BeginTransfer() {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    ++active_;
    return true;
}

void CookieStore::EndTransfer() {
    std::lock_guard lock(mutex_);
    --active_;
    ended_.notify_all();
}

int CookieStore::active() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool CookieStore::Close(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    // closed_ is set first, so no transfer can register while Close waits; false means the timeout
    // passed with transfers still counted.
    return ended_.wait_for(lock, timeout, [this] { return active_ == 0; });
}

}  // namespace detail

CookieJar::CookieJar() : store_(std::make_shared<detail::CookieStore>()) {}

CookieJar::~CookieJar() {
    store_->Close(std::chrono::seconds(2));
}

std::vector<std::string> CookieJar::Cookies() const {
    return store_->List();
}

int CookieJar::ActiveTransfers() const {
    return store_->active();
}

bool CookieJar::Close(std::chrono::milliseconds timeout) {
    return store_->Close(timeout);
}

}  // namespace tamsel::web
