#include "core/tracking/PinyinTable.h"

#include <array>

namespace tamsel::tracking {
namespace {

#include "pinyin/PinyinTable.inc"

static_assert(std::size(kPinyinMain) == kPinyinMainSize);
static_assert(std::size(kPinyinPolyphones) % kMaxReadings == 0);

constexpr std::array<std::string_view, 56> kSyllableParts = {
    "",
    // initials, 1..23
    "zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h", "j", "q", "x", "r",
    "z", "c", "s", "y", "w",
    // finals, 24..55
    "ang", "eng", "an", "ai", "ao", "ou", "er", "en", "ei", "a", "o", "e", "uang", "iang", "iong",
    "ing", "ong", "uai", "uan", "iao", "ian", "ui", "iu", "ie", "ue", "in", "un", "ia", "ua", "uo",
    "i", "u"};

}  // namespace

std::span<const std::uint16_t> PinyinMainTable() {
    return kPinyinMain;
}
std::span<const std::uint16_t> PinyinPolyphoneTable() {
    return kPinyinPolyphones;
}

std::string_view SyllablePartText(unsigned code) {
    return code < kSyllableParts.size() ? kSyllableParts[code] : std::string_view();
}

text::Text SyllableOf(std::uint16_t readingCode) {
    text::Text syllable(SyllablePartText(readingCode & 0xFFu));
    syllable += SyllablePartText(readingCode >> 8);
    return syllable;
}

text::Text HanziReading(unsigned char lead, unsigned char trail, int reading) {
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE || reading < 1 ||
        reading > kMaxReadings) {
        return {};
    }
    const std::uint16_t entry = kPinyinMain[std::size_t(lead - 0xB0) * 94 + (trail - 0xA1)];
    if ((entry & kPolyphoneFlag) == 0) {
        return reading == 1 ? SyllableOf(entry) : text::Text();
    }
    const std::size_t index = std::size_t(entry & 0x7FFF) * kMaxReadings + std::size_t(reading - 1);
    return index < std::size(kPinyinPolyphones) ? SyllableOf(kPinyinPolyphones[index])
                                                : text::Text();
}

}  // namespace tamsel::tracking
