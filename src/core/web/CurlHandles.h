#pragma once
// Move-only owners of libcurl's handles. Internal to the web area: no public header exposes a
// curl type.

#include "core/web/CurlLibrary.h"

#include <memory>
#include <string>
#include <vector>

namespace tamsel::web::detail {

struct EasyCleanup {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};
struct ShareCleanup {
    void operator()(CURLSH* share) const { Curl().share_cleanup(share); }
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
// false when libcurl cannot read the address or could not be loaded.
bool HostAndPathOf(const std::string& url, std::string& host, std::string& path);

// A new easy handle, or null (also when libcurl could not be loaded, see CurlLoadFailure).
EasyHandle NewEasyHandle();

}  // namespace tamsel::web::detail
