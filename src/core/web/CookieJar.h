#pragma once
// The cookie store that all requests of the process share. The app creates one and passes it
// to every request; tests create their own.
//
// A request without a cookie text of its own sends the stored cookies that match its address
// and stores the cookies its reply sets. A request with a cookie text sends only that text, and
// the cookies its reply sets are stored all the same, for later requests.
//
// Shutdown: fetch workers keep the store alive (shared ownership) for as long as they run, so
// the jar's owner may go first. Its destructor asks every transfer still using the store to
// abort and waits briefly (up to two seconds) for them to end, so that no transfer is still
// inside libcurl or its TLS library while the process runs its exit handlers.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::web {

namespace detail {
class CookieStore;
}

class CookieJar {
  public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // The stored cookies that have not expired, one line each in the Netscape cookie-file form
    // (domain, subdomains, path, secure, expiry, name, value, separated by tabs).
    std::vector<std::string> Cookies() const;

    // Transfers that use this store and have not ended yet.
    int ActiveTransfers() const;

    // Asks every running transfer to abort, and refuses new ones; true when all have ended
    // within `timeout`.
    bool Close(std::chrono::milliseconds timeout);

    // For the web area: the shared store itself.
    const std::shared_ptr<detail::CookieStore>& Store() const { return store_; }

  private:
    std::shared_ptr<detail::CookieStore> store_;
};

}  // namespace tamsel::web
