#pragma once
// The shared cookie store behind a CookieJar: a libcurl share object that holds the cookies,
// with its lock callbacks, and the count of transfers using it. Internal to the web area.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/web/CurlHandles.h"

namespace tamsel::web::detail {

class CookieStore {
  public:
    CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // Null when libcurl could not make the share; requests then keep no cookies. Made on first
    // use, so that a store can exist before libcurl is loaded.
    CURLSH* share() const;

    // Until the share is made, the store holds its cookies as lines of its own, so that listing
    // and adding cookies (a request made by the fetch helper) load no libcurl in this process;
    // the share takes them over when it is made.
    std::vector<std::string> List() const;
    // Adds cookies given as Netscape cookie-file lines; a line with its expiry in the past takes
    // its cookie out.
    void Add(const std::vector<std::string>& lines);

    // A transfer registers itself for its duration; false once the store is closed.
    bool BeginTransfer();
    void EndTransfer();
    // BeginTransfer for the object's life, and EndTransfer at its end when it was registered.
    class Transfer {
      public:
        explicit Transfer(CookieStore& store) : store_(store), registered_(store.BeginTransfer()) {}
        ~Transfer() {
            if (registered_) {
                store_.EndTransfer();
            }
        }
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;
        // False when the store was closed already: no transfer may start.
        bool registered() const { return registered_; }

      private:
        CookieStore& store_;
        bool registered_;
    };
    bool closed() const { return closed_.load(); }
    int active() const;
    bool Close(std::chrono::milliseconds timeout);

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    // Declared before the share so that they outlive it.
    mutable std::mutex locks_[CURL_LOCK_DATA_LAST];
    mutable std::once_flag shareMade_;
    mutable ShareHandle share_;
    void AddToShare(const std::vector<std::string>& lines) const;

    mutable std::mutex heldMutex_;
    mutable bool shareAsked_ = false;        // guarded by heldMutex_
    mutable std::vector<std::string> held_;  // guarded by heldMutex_; until the share is asked for

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    int active_ = 0;
    std::atomic<bool> closed_{false};
};

}  // namespace tamsel::web::detail
