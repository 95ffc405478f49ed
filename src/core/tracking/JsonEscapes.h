#pragma once
// The escapes of a JSON string value, decoded in a GBK text: what a tracking reply's texts
// carry once the reply has been converted to GBK.

#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::tracking {

// Decodes \" \\ \/ \b \f \n \r \t and \uXXXX (a surrogate pair as one character) in `gbk`.
// A character GBK cannot hold, and a lone surrogate, become "?". Line breaks and NUL become a
// blank: a trace text is one line of the history, and a zero byte would end it. A backslash
// that starts no valid escape (\x, \u with fewer than four hex digits, a backslash at the end)
// stays as it is; double-byte characters are stepped over whole.
text::Text DecodeJsonEscapes(std::string_view gbk);

}  // namespace tamsel::tracking
