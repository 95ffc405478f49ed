#include "core/web/CurlHandles.h"

#include <mutex>

namespace tamsel::web::detail {

bool HeaderList::Append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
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
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &handed) != CURLE_OK) {
        return lines;
    }
    const std::unique_ptr<curl_slist, ListCleanup> list(handed);
    for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
        lines.emplace_back(item->data);
    }
    return lines;
}

void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasyHandle NewEasyHandle() {
    EnsureCurlReady();
    return EasyHandle(curl_easy_init());
}

}  // namespace tamsel::web::detail
