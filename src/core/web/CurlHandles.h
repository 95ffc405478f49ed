#pragma once
// Move-only owners of libcurl's handles. Internal to the web area: no public header exposes a
// curl type.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace tamsel::web::detail {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using ShareHandle = std::unique_ptr<CURLSH, ShareCleanup>;

// A header list. Appending can fail (out of memory); the list then reports it.
class HeaderList {
  public:
    HeaderList() = default;
    // Adds one line (without CR LF); false when libcurl could not allocate it.
    bool Append(const char* line);
    curl_slist* get() const { return list_.get(); }

  private:
    std::unique_ptr<curl_slist, ListCleanup> list_;
};

// The cookies an easy handle's jar holds (its own or a share's), one Netscape cookie-file line
// each.
std::vector<std::string> CookieLinesOf(CURL* easy);

// The host and the path (without the query) of an absolute address, as libcurl reads them;
// false when libcurl cannot read the address.
bool HostAndPathOf(const std::string& url, std::string& host, std::string& path);

// libcurl's process-wide set-up, done once before the first handle. There is no matching
// clean-up: detached fetch workers may still be inside libcurl while the process ends.
void EnsureCurlReady();

// A new easy handle, or null.
EasyHandle NewEasyHandle();

}  // namespace tamsel::web::detail
