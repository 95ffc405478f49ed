/*
 * Looks up toneless pinyin for GB2312 hanzi. The main table holds one 16-bit entry per cell of
 * lead bytes B0..F7 and trail bytes A1..FE. An entry is either a reading code or, when flagged, a
 * row of the polyphone table holding up to kMaxReadings codes. A reading code joins two indexes
 * into the part list, the initial in the low byte and the final in the high byte. FirstReadingSlot
 * caches each cell's first reading as letters.
 */
#include "core/tracking/PinyinTable.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tamsel::tracking {
namespace {

#include "pinyin/PinyinTable.inc"

// These checks hold the index arithmetic of ReadingCode to whole tables: every polyphone row is
// kMaxReadings wide.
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

// Example: code 0x1A03 gives part 3, "sh", then part 26, "an", which makes "shan". Code 0 gives
// nothing, and so does any part number past the list.
void AppendSyllable(text::Text& out, std::uint16_t readingCode) {
    out += SyllablePartText(readingCode & 0xFFu);
    out += SyllablePartText(readingCode >> 8);
}

text::Text SyllableOf(std::uint16_t readingCode) {
    text::Text syllable;
    AppendSyllable(syllable, readingCode);
    return syllable;
}

std::uint16_t ReadingCode(unsigned char lead, unsigned char trail, int reading) {
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE || reading < 1 ||
        reading > kMaxReadings) {
        return 0;
    }
    const std::uint16_t entry = kPinyinMain[std::size_t(lead - 0xB0) * 94 + (trail - 0xA1)];
    if ((entry & kPolyphoneFlag) == 0) {
        // A cell with a single reading has no second one, so reading 2 of it is 0, the empty
        // syllable.
        return reading == 1 ? entry : 0;
    }
    const std::size_t index = std::size_t(entry & 0x7FFF) * kMaxReadings + std::size_t(reading - 1);
    return index < std::size(kPinyinPolyphones) ? kPinyinPolyphones[index] : 0;
}

const SyllableSlot& FirstReadingSlot(unsigned char lead, unsigned char trail) {
    // The table is built on the first call and kept from then on; the language runs this
    // initialiser once, even when first calls come at the same time.
    static const std::unique_ptr<std::array<SyllableSlot, kPinyinMainSize>> slots = [] {
        auto table = std::make_unique<std::array<SyllableSlot, kPinyinMainSize>>();
        for (std::size_t i = 0; i < kPinyinMainSize; ++i) {
            const text::Text syllable =
                SyllableOf(ReadingCode(std::uint8_t(0xB0 + i / 94), std::uint8_t(0xA1 + i % 94)));
            SyllableSlot& slot = (*table)[i];
            std::fill(std::begin(slot.letters), std::end(slot.letters), '\0');
            std::copy(syllable.begin(), syllable.end(), slot.letters);
            slot.length = syllable.size();
        }
        return table;
    }();
    return (*slots)[std::size_t(lead - 0xB0) * 94 + (trail - 0xA1)];
}

text::Text HanziReading(unsigned char lead, unsigned char trail, int reading) {
    return SyllableOf(ReadingCode(lead, trail, reading));
}

}  // namespace tamsel::tracking
