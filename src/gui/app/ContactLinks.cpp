/*
 * Builds the two contact links by plain concatenation, with no escaping. The overloads without
 * arguments feed in this build's deployment values.
 */
#include "gui/app/ContactLinks.h"

#include "Deployment.h"
#include "gui/app/MainTexts.h"

namespace tamsel::gui {

text::Text FeedbackMailLink(std::string_view mailBaseUrl, std::string_view encodedAddress) {
    text::Text link(mailBaseUrl);
    link += "/cgi-bin/qm_share?t=qm_mailme&email=";
    link += encodedAddress;
    return link;
}

text::Text ChatLink(std::string_view imNumber) {
    text::Text link = "tencent://message/?uin=";
    link += imNumber;
    link += "&Site=";
    // The site text is appended as it is, already GBK.
    link += texts::kChatSiteText;
    return link;
}

text::Text FeedbackMailLink() {
    return FeedbackMailLink(deployment::kMailBaseUrl, deployment::kMailEncodedAddress);
}

text::Text ChatLink() {
    return ChatLink(deployment::kImNumber);
}

}  // namespace tamsel::gui
