/*
 * Small wrappers over the loaded libcurl: a header list that grows in place, the cookie list of an
 * easy handle, the host and path of a URL, and a new easy handle. Each gives an empty, false or
 * null result when libcurl fails.
 */
#include "core/web/CurlHandles.h"

namespace tamsel::web::detail {

bool HeaderList::Append(const char* line) {
    // On failure the old list stays as it was. On success the old head is released before the
    // reset, since a reset alone would free nodes the grown list still uses.
    curl_slist* grown = Curl().slist_append(list_.get(), line);
    if (grown == nullptr) {
        return false;
    }
    (void)list_.release();  // the grown list starts with the same node
    list_.reset(grown);
    return true;
}

std::vector<std::string> CookieLinesOf(CURL* easy) {
    std::vector<std::string> lines;
    curl_slist* handed = nullptr;
    if (Curl().easy_getinfo(easy, CURLINFO_COOKIELIST, &handed) != CURLE_OK) {
        return lines;
    }
    // The list libcurl hands out belongs to the caller, so ListCleanup frees it once the lines are
    // copied.
    const std::unique_ptr<curl_slist, ListCleanup> list(handed);
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
        lines.emplace_back(item->data);
    }
    return lines;
}

bool HostAndPathOf(const std::string& url, std::string& host, std::string& path) {
    if (!LoadCurl()) {
        return false;
    }
    const std::unique_ptr<CURLU, UrlCleanup> parsed(Curl().url());
    // CURLU_PATH_AS_IS keeps "." and ".." segments as written; the path part holds no query.
    if (parsed == nullptr ||
        Curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return false;
    }
    const auto part = [&parsed](CURLUPart which, std::string& out) {
        char* text = nullptr;
        if (Curl().url_get(parsed.get(), which, &text, 0) != CURLUE_OK) {
            return false;
        }
        out = text;
        Curl().free(text);
        return true;
    };
    return part(CURLUPART_HOST, host) && part(CURLUPART_PATH, path);
}

EasyHandle NewEasyHandle() {
    if (!LoadCurl()) {
        return nullptr;
    }
    return EasyHandle(Curl().easy_init());
}

}  // namespace tamsel::web::detail
