#pragma once
// The two contact links of the maker: the web-mail page for feedback and the chat link.
// Both are GBK texts for the shell service.

#include <string_view>

#include "core/text/GbkText.h"

namespace tamsel::gui {

// mailBaseUrl + "/cgi-bin/qm_share?t=qm_mailme&email=" + encodedAddress
text::Text FeedbackMailLink(std::string_view mailBaseUrl, std::string_view encodedAddress);
// "tencent://message/?uin=" + imNumber + "&Site=点击这里给我发消息"
text::Text ChatLink(std::string_view imNumber);

// The links of this build's deployment values.
text::Text FeedbackMailLink();
text::Text ChatLink();

}  // namespace tamsel::gui
