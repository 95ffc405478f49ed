/*
 * Opens libcurl at run time and looks up each function the web area calls into a CurlApi, keeping
 * the reason for the first lookup that fails. LoadCurl does this once per process through a
 * function-local static guarded by a once_flag, then runs curl_global_init. Curl() hands out the
 * bound table, and CurlLoadFailure turns the stored reason into a GBK message. A caller must get
 * true from LoadCurl before calling through Curl(), because the slots stay null otherwise.
 */
#include "core/web/CurlLibrary.h"

#include <mutex>

#include "core/platform/SharedLibrary.h"
#include "core/text/CodePage.h"

namespace tamsel::web::detail {

namespace {

template <typename Function>
void Bind(platform::SharedLibrary& library, const char* name, Function& slot,
          std::string& problem) {
    slot = reinterpret_cast<Function>(library.Function(name));
    // Only the first failure's reason is kept, so later lookups cannot overwrite it; a non-empty
    // problem makes ok() false, so one missing function fails the whole binding.
    if (slot == nullptr && problem.empty()) {
        problem = library.problem();
    }
}

struct LoadedCurl {
    CurlBinding binding;
    std::once_flag once;
};

LoadedCurl& Loaded() {
    // A function-local static is constructed on first use, and that construction is thread-safe,
    // so the once_flag exists before any thread reaches call_once.
    static LoadedCurl loaded;
    return loaded;
}

}  // namespace

CurlBinding BindCurl(const char* soname) {
    CurlBinding bound;
    platform::SharedLibrary library = platform::SharedLibrary::Open(soname);
    if (!library.loaded()) {
        bound.problem = library.problem();
        return bound;
    }
    CurlApi& a = bound.api;
    std::string& p = bound.problem;
    Bind(library, "curl_global_init", a.global_init, p);
    Bind(library, "curl_easy_init", a.easy_init, p);
    Bind(library, "curl_easy_setopt", a.easy_setopt, p);
    Bind(library, "curl_easy_getinfo", a.easy_getinfo, p);
    Bind(library, "curl_easy_perform", a.easy_perform, p);
    Bind(library, "curl_easy_cleanup", a.easy_cleanup, p);
    Bind(library, "curl_easy_strerror", a.easy_strerror, p);
    Bind(library, "curl_share_init", a.share_init, p);
    Bind(library, "curl_share_setopt", a.share_setopt, p);
    Bind(library, "curl_share_cleanup", a.share_cleanup, p);
    Bind(library, "curl_slist_append", a.slist_append, p);
    Bind(library, "curl_slist_free_all", a.slist_free_all, p);
    Bind(library, "curl_url", a.url, p);
    Bind(library, "curl_url_cleanup", a.url_cleanup, p);
    Bind(library, "curl_url_set", a.url_set, p);
    Bind(library, "curl_url_get", a.url_get, p);
    Bind(library, "curl_free", a.free, p);
    Bind(library, "curl_getdate", a.getdate, p);
    return bound;
}

bool LoadCurl() {
    LoadedCurl& loaded = Loaded();
    // Concurrent callers block here until the first caller's lambda returns, so they all see the
    // same binding.
    std::call_once(loaded.once, [&loaded] {
        loaded.binding = BindCurl(kCurlLibrary);
        // There is no matching clean-up: detached fetch workers may still be inside libcurl
        // while the process ends.
        if (loaded.binding.ok() &&
            loaded.binding.api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            loaded.binding.problem = "curl_global_init failed";
        }
    });
    return loaded.binding.ok();
}

const CurlApi& Curl() {
    // The table is read without synchronisation; before LoadCurl has returned true, its slots may
    // still be null.
    return Loaded().binding.api;
}

std::string CurlLoadFailureText(const char* soname, const std::string& problem) {
    return text::Utf8ToGbk("无法载入网络库 " + std::string(soname) + "，请安装 libcurl4：" +
                           problem);
}

std::string CurlLoadFailure() {
    (void)LoadCurl();  // makes the outcome visible to this thread
    return CurlLoadFailureText(kCurlLibrary, Loaded().binding.problem);
}

}  // namespace tamsel::web::detail
