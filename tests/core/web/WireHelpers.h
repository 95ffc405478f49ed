#pragma once
// What the request engine's wire tests share: the default header lines as they arrive, a
// record for one request, and readers for the recorded bytes.

#include <string>

#include "RecordingServer.h"
#include "core/web/HttpExchange.h"

namespace tamsel::test {

inline const std::string kAgentLine =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)\r\n";
inline const std::string kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
inline const std::string kLanguageLine = "Accept-Language: zh-cn\r\n";
inline const std::string kFormLines =
    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n";  // for "a=1&b=2"

// A record for one request that follows redirects.
inline web::HttpExchange Exchange(const std::string& url, const std::string& method = "GET") {
    web::HttpExchange exchange;
    exchange.urlThenBody = url;
    exchange.methodThenCookies = method;
    exchange.followRedirects = std::string(web::kTrue);
    return exchange;
}

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The request's Cookie line without its CR LF, empty when it has none.
inline std::string CookieLineOf(const RecordedRequest& request) {
    const std::size_t at = request.head.find("\r\nCookie: ");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t end = request.head.find("\r\n", at + 2);
    if (request.head.find("\r\nCookie: ", end) != std::string::npos) {
        return "(more than one Cookie line)";
    }
    return request.head.substr(at + 2, end - at - 2);
}

}  // namespace tamsel::test
