#pragma once
// libcurl, opened on first use instead of at the program's start: it and the libraries it
// brings (TLS, compression, name lookup, about thirty) would otherwise be loaded before the
// window can show. The first request's worker loads it; loading it sooner on a thread of its
// own measured slower, as it then competes with the start for the loader and the processor.
// Internal to the web area: the rest of the area calls libcurl through Curl().

#include <curl/curl.h>

#include <string>

namespace tamsel::web::detail {

inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// The libcurl functions the web area uses.
struct CurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
    decltype(&curl_share_cleanup) share_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_getdate) getdate = nullptr;
};

// A library opened as libcurl: its functions, or (when it or one of them is missing) why not.
struct CurlBinding {
    CurlApi api;
    std::string problem;  // UTF-8, empty when every function was found
    bool ok() const { return problem.empty(); }
};

// Opens `soname` and looks up every function of CurlApi in it.
CurlBinding BindCurl(const char* soname);

// Opens libcurl and sets it up, once per process (later calls wait for the first); true when it
// is ready. Any thread may call it.
bool LoadCurl();

// libcurl's functions; only after LoadCurl() has returned true (a handle that exists implies it).
const CurlApi& Curl();

// Why libcurl could not be loaded, as a GBK text for a failure's detail.
std::string CurlLoadFailure();

// The same text for a library `soname` that failed with `problem` (UTF-8).
std::string CurlLoadFailureText(const char* soname, const std::string& problem);

}  // namespace tamsel::web::detail
