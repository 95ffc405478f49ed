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

void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasyHandle NewEasyHandle() {
    EnsureCurlReady();
    return EasyHandle(curl_easy_init());
}

}  // namespace tamsel::web::detail
