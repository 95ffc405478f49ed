#pragma once
// The update page as the updater shows it: its text only. The page comes from the network, and
// a rich-text layout of a small page of nested tables can take longer than anyone waits, so
// the window never lays out the page's markup: tags are dropped, the contents of script, style
// and title left out, the common character references decoded, blocks turned into line
// breaks, runs of white space squeezed, and the text cut at kMaxPageTextLength characters.
// One pass over the bytes: any page takes time in proportion to its length.

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel::updater {

inline constexpr std::size_t kMaxPageTextLength = 4000;  // characters

// The page's text in UTF-8. The page is read in the character set its start names
// (charset=...: GBK, GB2312, GB18030 and Big5 are known) and as UTF-8 otherwise; bytes that
// are not valid there become U+FFFD.
std::string PageText(std::string_view html);

}  // namespace tamsel::updater
