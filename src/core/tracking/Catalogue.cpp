#include "core/tracking/Catalogue.h"

#include <cstring>
#include <string>
#include <utility>

#include "core/tracking/PinyinTable.h"

namespace tamsel::tracking {
namespace {

constexpr char kCatalogueBytes[] =
    "1=\xB0\xB2\xBD\xDD\r\n"                                           // 1=安捷
    "2=\xB0\xB2\xD0\xC5\xB4\xEF\r\n"                                   // 2=安信达
    "3=\xB1\xEB\xBC\xC7\r\n"                                           // 3=彪记
    "4=\xB0\xD9\xB8\xA3\xB6\xAB\xB7\xBD\r\n"                           // 4=百福东方
    "5=\xB3\xA4\xD3\xEE\xCE\xEF\xC1\xF7\r\n"                           // 5=长宇物流
    "6=\xB4\xF3\xCC\xEF\xCE\xEF\xC1\xF7\r\n"                           // 6=大田物流
    "7=\xB5\xC2\xB0\xEE\xCE\xEF\xC1\xF7\r\n"                           // 7=德邦物流
    "8=\xB5\xDD\xCB\xC4\xB7\xBD\r\n"                                   // 8=递四方
    "9=ESM\r\n"                                                        // 9=ESM
    "10=\xB7\xC9\xBF\xB5\xB4\xEF\r\n"                                  // 10=飞康达
    "11=\xB7\xEF\xBB\xCB\xBF\xEC\xB5\xDD\r\n"                          // 11=凤凰快递
    "12=\xB7\xC9\xBF\xEC\xB4\xEF\r\n"                                  // 12=飞快达
    "13=\xB8\xDB\xD6\xD0\xC4\xDC\xB4\xEF\r\n"                          // 13=港中能达
    "14=\xB9\xE3\xB6\xAB\xD3\xCA\xD5\xFE\xCE\xEF\xC1\xF7\r\n"          // 14=广东邮政物流
    "15=\xB9\xB2\xCB\xD9\xB4\xEF\r\n"                                  // 15=共速达
    "16=\xBB\xE3\xCD\xA8\r\n"                                          // 16=汇通
    "17=\xBA\xE3\xC2\xB7\xCE\xEF\xC1\xF7\r\n"                          // 17=恒路物流
    "18=\xBB\xAA\xCF\xC4\xC1\xFA\xCE\xEF\xC1\xF7\r\n"                  // 18=华夏龙物流
    "19=\xBA\xA3\xBA\xEC\xCD\xF8\xCB\xCD\r\n"                          // 19=海红网送
    "20=\xBA\xA3\xCD\xE2\xBB\xB7\xC7\xF2\r\n"                          // 20=海外环球
    "21=\xBC\xD1\xE2\xF9\xCE\xEF\xC1\xF7\r\n"                          // 21=佳怡物流
    "22=\xBE\xA9\xB9\xE3\xBF\xEC\xBC\xFE\r\n"                          // 22=京广快件
    "23=\xBC\xB1\xCF\xC8\xB4\xEF\r\n"                                  // 23=急先达
    "24=\xBC\xD1\xBC\xAA\r\n"                                          // 24=佳吉
    "25=\xBC\xD3\xD4\xCB\xC3\xC0\r\n"                                  // 25=加运美
    "26=\xBD\xF0\xB4\xF3\xCE\xEF\xC1\xF7\r\n"                          // 26=金大物流
    "27=\xBC\xCE\xC0\xEF\xB4\xF3\xCD\xA8\r\n"                          // 27=嘉里大通
    "28=\xBD\xFA\xD4\xBD\r\n"                                          // 28=晋越
    "29=\xBF\xEC\xBD\xDD\r\n"                                          // 29=快捷
    "30=\xC1\xAA\xB0\xEE\r\n"                                          // 30=联邦
    "31=\xC1\xAA\xEA\xBB\xCD\xA8\xCE\xEF\xC1\xF7\r\n"                  // 31=联昊通物流
    "32=\xC1\xFA\xB0\xEE\xCE\xEF\xC1\xF7\r\n"                          // 32=龙邦物流
    "33=\xC1\xA2\xBC\xB4\xCB\xCD\r\n"                                  // 33=立即送
    "34=\xC0\xD6\xBD\xDD\xB5\xDD\r\n"                                  // 34=乐捷递
    "35=\xC3\xF1\xBA\xBD\r\n"                                          // 35=民航
    "36=\xC3\xC0\xB9\xFA\xBF\xEC\xB5\xDD\r\n"                          // 36=美国快递
    "37=\xC3\xC5\xB6\xD4\xC3\xC5\r\n"                                  // 37=门对门
    "38=\xC5\xE4\xCB\xBC\r\n"                                          // 38=配思
    "39=\xC8\xAB\xB3\xBF\xBF\xEC\xB5\xDD\r\n"                          // 39=全晨快递
    "40=\xC8\xAB\xB7\xE5\r\n"                                          // 40=全峰
    "41=\xC8\xAB\xBC\xCA\xCD\xA8\r\n"                                  // 41=全际通
    "42=\xC8\xAB\xC8\xD5\xCD\xA8\xBF\xEC\xB5\xDD\r\n"                  // 42=全日通快递
    "43=\xC8\xAB\xD2\xBB\xBF\xEC\xB5\xDD\r\n"                          // 43=全一快递
    "44=\xC8\xE7\xB7\xE7\xB4\xEF\r\n"                                  // 44=如风达
    "45=\xC8\xFD\xCC\xAC\xCB\xD9\xB5\xDD\r\n"                          // 45=三态速递
    "46=\xCA\xA2\xBB\xD4\xCE\xEF\xC1\xF7\r\n"                          // 46=盛辉物流
    "81=\xC9\xEA\xCD\xA8\r\n"                                          // 81=申通
    "47=\xCB\xB3\xB7\xE1\r\n"                                          // 47=顺丰
    "48=\xCB\xD9\xB6\xFB\r\n"                                          // 48=速尔
    "49=\xCA\xA2\xB7\xE1\r\n"                                          // 49=盛丰
    "50=\xC8\xFC\xB0\xC4\xB5\xDD\r\n"                                  // 50=赛澳递
    "51=\xCC\xEC\xB5\xD8\xBB\xAA\xD3\xEE\r\n"                          // 51=天地华宇
    "52=\xCC\xEC\xCC\xEC\r\n"                                          // 52=天天
    "53=\xCD\xF2\xBC\xD2\xCE\xEF\xC1\xF7\r\n"                          // 53=万家物流
    "54=\xCE\xC4\xBD\xDD\xCB\xD9\xB5\xDD\r\n"                          // 54=文捷速递
    "55=\xCE\xE9\xD4\xB2\r\n"                                          // 55=伍圆
    "56=\xCD\xF2\xCF\xF3\r\n"                                          // 56=万象
    "57=\xD0\xC2\xB0\xEE\xCE\xEF\xC1\xF7\r\n"                          // 57=新邦物流
    "58=\xD0\xC5\xB7\xE1\xCE\xEF\xC1\xF7\r\n"                          // 58=信丰物流
    "59=\xD0\xC7\xB3\xBF\xBC\xB1\xB1\xE3\r\n"                          // 59=星晨急便
    "60=\xF6\xCE\xB7\xC9\xBA\xE8\xCE\xEF\xC1\xF7\xBF\xEC\xB5\xDD\r\n"  // 60=鑫飞鸿物流快递
    "61=\xD1\xC7\xB7\xE7\xCB\xD9\xB5\xDD\r\n"                          // 61=亚风速递
    "62=\xD2\xBB\xB0\xEE\xCB\xD9\xB5\xDD\r\n"                          // 62=一邦速递
    "63=\xD3\xC5\xCB\xD9\xCE\xEF\xC1\xF7\r\n"                          // 63=优速物流
    "64=\xD3\xCA\xD5\xFE\xB9\xFA\xC4\xDA\r\n"                          // 64=邮政国内
    "65=\xD3\xCA\xD5\xFE\xB9\xFA\xBC\xCA\r\n"                          // 65=邮政国际
    "66=\xD4\xB6\xB3\xC9\xCE\xEF\xC1\xF7\r\n"                          // 66=远成物流
    "67=\xD4\xB2\xCD\xA8\r\n"                                          // 67=圆通
    "68=\xD4\xB4\xCE\xB0\xB7\xE1\r\n"                                  // 68=源伟丰
    "69=\xD4\xAA\xD6\xC7\xBD\xDD\xB3\xCF\r\n"                          // 69=元智捷诚
    "70=\xD4\xCF\xB4\xEF\r\n"                                          // 70=韵达
    "71=\xD4\xCB\xCD\xA8\xBF\xEC\xB5\xDD\r\n"                          // 71=运通快递
    "72=\xD4\xBD\xB7\xE1\xCE\xEF\xC1\xF7\r\n"                          // 72=越丰物流
    "73=\xD4\xB4\xB0\xB2\xB4\xEF\r\n"                                  // 73=源安达
    "74=\xD2\xF8\xBD\xDD\xCB\xD9\xB5\xDD\r\n"                          // 74=银捷速递
    "75=\xD5\xAC\xBC\xB1\xCB\xCD\r\n"                                  // 75=宅急送
    "76=\xD6\xD0\xCC\xFA\xBF\xEC\xD4\xCB\r\n"                          // 76=中铁快运
    "77=\xD6\xD0\xCD\xA8\r\n"                                          // 77=中通
    "78=\xD6\xD0\xD3\xCA\xCE\xEF\xC1\xF7\r\n"                          // 78=中邮物流
    "79=\xD6\xD2\xD0\xC5\xB4\xEF\r\n"                                  // 79=忠信达
    "80=\xD6\xA5\xC2\xE9\xBF\xAA\xC3\xC5"                              // 80=芝麻开门
    ;

constexpr std::string_view kCountCaptionFront = "\xBF\xEC\xB5\xDD\xA3\xBA(";  // 快递：(

// Codes whose plain pinyin the tracking service does not use.
constexpr std::pair<std::string_view, std::string_view> kCodeReplacements[] = {
    {"longbangwuliu", "longbanwuliu"},
    {"yousuwuliu", "youshuwuliu"},
    {"lianhaotongwuliu", "lianhaowuliu"},
};

constexpr bool InHanziArea(unsigned char lead, unsigned char trail) {
    return lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// Writes the half-width form of a full-width pair that is not a GB2312 hanzi; returns its end.
char* WriteHalfWidth(char* out, unsigned char lead, unsigned char trail) {
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
        *out++ = char(trail - 0x80);
    } else if (lead == 0xA1 && trail == 0xA1) {
        *out++ = ' ';
    } else if (lead == 0xA1 && trail == 0xAB) {
        *out++ = '~';
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
        *out++ = '*';
    } else {
        *out++ = char(lead);
        *out++ = char(trail);
    }
    return out;
}

}  // namespace

constinit const std::string_view CourierCatalogue{kCatalogueBytes, sizeof(kCatalogueBytes) - 1};

bool IsGb2312Hanzi(std::string_view pair) {
    // Removing the blanks matters only for longer texts: a two-byte pair holding one is never
    // in the hanzi area anyway, and this runs once per character of every pinyin.
    if (pair.size() == 2) {
        return InHanziArea(static_cast<unsigned char>(pair[0]),
                           static_cast<unsigned char>(pair[1]));
    }
    const text::Text bare =
        text::ReplaceAll(text::ReplaceAll(pair, " ", ""), text::kFullWidthSpace, "");
    return bare.size() >= 2 &&
           InHanziArea(static_cast<unsigned char>(bare[0]), static_cast<unsigned char>(bare[1]));
}

text::Text PinyinOf(std::string_view text) {
    const text::Text full = text::ToFullWidth(text);
    // A pair never gives more than six letters, a single byte one byte; the slack lets each
    // syllable be copied as a whole slot.
    static_assert(kMaxSyllableLength <= 6);
    text::Text pinyin(full.size() * 3 + kSyllableSlot, '\0');
    char* out = pinyin.data();
    // Walk characters rather than fixed byte pairs: the bytes that the full-width step keeps
    // single (control characters, 0x80, 0xFF) pass through as they are instead of pairing up
    // every following character with the wrong neighbour.
    for (std::size_t i = 0; i < full.size();) {
        const auto lead = static_cast<unsigned char>(full[i]);
        if (!text::IsLeadByte(lead) || i + 1 == full.size()) {
            *out++ = full[i];
            i += 1;
            continue;
        }
        const auto trail = static_cast<unsigned char>(full[i + 1]);
        if (InHanziArea(lead, trail)) {  // IsGb2312Hanzi of a pair
            const SyllableSlot& slot = FirstReadingSlot(lead, trail);
            std::memcpy(out, slot.letters, kSyllableSlot);
            out += slot.length;
        } else {
            out = WriteHalfWidth(out, lead, trail);
        }
        i += 2;
    }
    pinyin.resize(std::size_t(out - pinyin.data()));
    return pinyin;
}

text::Text InitialOf(std::string_view name) {
    // The pinyin of a text is that of its characters one after the other, so only the first
    // characters up to one with a non-empty pinyin need converting.
    for (std::size_t i = 0; i < name.size(); i += text::CharLengthAt(name, i)) {
        const text::Text pinyin = PinyinOf(name.substr(i, text::CharLengthAt(name, i)));
        if (pinyin.empty()) {
            continue;
        }
        // Never half of a double-byte character, which would swallow the "-" that follows it.
        if (text::IsLeadByte(static_cast<unsigned char>(pinyin[0]))) {
            return {};
        }
        return text::ToUpperAscii(pinyin.substr(0, 1));
    }
    return {};
}

text::Text PinyinInitialsOf(std::string_view text) {
    text::Text initials;
    for (std::size_t i = 0; i < text.size(); i += text::CharLengthAt(text, i)) {
        const text::Text pinyin = PinyinOf(text.substr(i, text::CharLengthAt(text, i)));
        if (pinyin.empty()) {
            continue;
        }
        // A syllable or a half-width character gives its first byte; a double-byte character
        // that PinyinOf passes through stays whole.
        initials +=
            text::IsLeadByte(static_cast<unsigned char>(pinyin[0])) ? pinyin : pinyin.substr(0, 1);
    }
    return initials;
}

text::Text CompanyDisplayText(std::string_view name) {
    return InitialOf(name) + "-" + text::Text(name);
}

text::Text ServiceCodeOf(std::string_view boxText) {
    const text::Text name = text::TextAfterLastOrWhole(boxText, "-");
    text::Text code = text::ToLowerAscii(PinyinOf(text::ToUpperAscii(name)));
    for (const auto& [from, to] : kCodeReplacements) {
        if (code.find(from) != text::Text::npos) {  // skip the character walk when it can't match
            code = text::ReplaceAll(code, from, to);
        }
    }
    return code;
}

std::vector<text::Text> CompanyListItems() {
    std::vector<text::Text> items;
    for (const text::Text& row : text::Split(CourierCatalogue, text::kCrLf)) {
        const text::Text name = text::TextAfterLast(row, "=");
        items.push_back(InitialOf(name) + "-" + text::ToFullWidth(name));
    }
    return items;
}

text::Text CompanyCountCaption(std::size_t count) {
    return text::Text(kCountCaptionFront) + std::to_string(count) + ")";
}

}  // namespace tamsel::tracking
