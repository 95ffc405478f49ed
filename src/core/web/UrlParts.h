#pragma once
// The parts of a request address as the request engine reads them: host, path and port.
// The rules are deliberately simple text rules (no percent-decoding, no user info, no IPv6),
// and they are shared with the rest of the system, so they stay exactly as written here.

#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::web {

// The host: every "https://" and then every "http://" (exact case) removed anywhere in the
// address, the rest cut at its first "/" and then at its first ":", in lower case.
text::Text HostOf(std::string_view url);

// The path with its query: from the first "/" at or after the host (searched without regard to
// case) to the end of the address; "/" when there is none.
text::Text PathOf(std::string_view url);

// The port: the leading digits after the first ":" of the host-and-port part (0 when there are
// none). Without a ":" the scheme's port: 443 for "https://", otherwise 80. The scheme is
// recognised without regard to case.
int PortOf(std::string_view url);

// The path and query as they go into the request line: blanks, control bytes and DEL become
// %XX, and so does a "%" that does not begin a %XX escape; a valid escape stays as it is, and
// every other byte, GBK bytes included, goes out unchanged. Encoding twice changes nothing.
text::Text RequestTargetOf(std::string_view pathAndQuery);

// Whether the address's own scheme is https (an "https://" further on, say in the query, does
// not count).
bool IsSecureUrl(std::string_view url);

}  // namespace tamsel::web
