/*
 * Checks the pinyin tables for GB2312 hanzi. The main table has one 16-bit entry for each position
 * of lead bytes B0..F7 and trail bytes A1..FE, and the entry is zero only where GB2312 assigns no
 * character. A plain entry is a reading code, with the initial in its low byte and the final in
 * its high byte. An entry with kPolyphoneFlag instead points to three reading slots in the
 * polyphone table. The tests also check the syllable texts and the readings that HanziReading
 * gives for a few known characters.
 */
#include "core/tracking/PinyinTable.h"

#include <gtest/gtest.h>

#include <set>

#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

// GB2312 leaves the last five positions of row D7 (D7FA..D7FE) empty; every other position of
// the hanzi area is a hanzi.
bool IsAssigned(unsigned lead, unsigned trail) {
    // Only D7FA..D7FE are empty, so the 6768 positions hold 6763 hanzi.
    return !(lead == 0xD7 && trail >= 0xFA);
}

// A reading code is an initial (or none) and a final (or none), not both none.
bool IsValidReadingCode(std::uint16_t code) {
    // The initial is 1..23, or 0 for none, and the final is 24..55, or 0 for none. For example, 2
    // | 24 << 8 has initial 2 and final 24, which SyllableOf spells "chang".
    const unsigned initial = code & 0xFFu;
    const unsigned final = code >> 8;
    return code != 0 && initial <= 23 && (final == 0 || (final >= 24 && final <= 55));
}

TEST(PinyinTable, EveryGb2312HanziHasPinyin) {
    const auto main = PinyinMainTable();
    // There are 0xF7 - 0xB0 + 1 = 72 lead bytes, each with 94 trail bytes, which gives 6768
    // entries.
    ASSERT_EQ(main.size(), 6768u);
    std::size_t hanzi = 0;
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            // For example, lead B1 and trail A3 give index 1 * 94 + 2 = 96.
            const std::uint16_t entry = main[(lead - 0xB0) * 94 + (trail - 0xA1)];
            EXPECT_EQ(entry != 0, IsAssigned(lead, trail)) << std::hex << lead << trail;
            // HanziReading is empty exactly at the unassigned positions, the same test the table's
            // zero entries pass.
            EXPECT_EQ(HanziReading(std::uint8_t(lead), std::uint8_t(trail)).empty(),
                      !IsAssigned(lead, trail))
                << std::hex << lead << trail;
            if (entry != 0) {
                // The first reading slot must spell the same text as HanziReading's default
                // reading.
                const SyllableSlot& slot =
                    FirstReadingSlot(std::uint8_t(lead), std::uint8_t(trail));
                EXPECT_EQ(std::string_view(slot.letters, slot.length),
                          HanziReading(std::uint8_t(lead), std::uint8_t(trail)));
                ++hanzi;
            }
        }
    }
    EXPECT_EQ(hanzi, 6763u);
}

TEST(PinyinTable, EntriesAndPolyphonesAreWellFormed) {
    const auto main = PinyinMainTable();
    const auto polyphones = PinyinPolyphoneTable();
    // The polyphone table is laid out in groups of three slots, one group per polyphone.
    ASSERT_EQ(polyphones.size() % 3, 0u);
    std::set<std::size_t> used;
    for (const std::uint16_t entry : main) {
        if (entry == 0) {
            continue;
        }
        if ((entry & kPolyphoneFlag) == 0) {
            EXPECT_TRUE(IsValidReadingCode(entry)) << std::hex << entry;
            continue;
        }
        // The low 15 bits index a polyphone whose slots are 3k, 3k + 1 and 3k + 2.
        const std::size_t k = entry & 0x7FFFu;
        // Slot 3k + 2 is the highest one read, so it must lie inside the table.
        ASSERT_LT(3 * k + 2, polyphones.size());
        EXPECT_TRUE(used.insert(k).second) << "polyphone " << k << " shared";
        // Readings 1 and 2 exist (else it would not be a polyphone); 3 may be absent.
        EXPECT_TRUE(IsValidReadingCode(polyphones[3 * k]));
        EXPECT_TRUE(IsValidReadingCode(polyphones[3 * k + 1]));
        EXPECT_TRUE(polyphones[3 * k + 2] == 0 || IsValidReadingCode(polyphones[3 * k + 2]));
        EXPECT_NE(polyphones[3 * k], polyphones[3 * k + 1]);
    }
    // Each index was used only once, and there are as many indexes as triples, so every triple in
    // the table belongs to exactly one entry.
    EXPECT_EQ(used.size(), polyphones.size() / 3);
}

TEST(PinyinTable, SyllablePartsAndReadings) {
    EXPECT_EQ(SyllablePartText(1), "zh");
    EXPECT_EQ(SyllablePartText(23), "w");
    EXPECT_EQ(SyllablePartText(24), "ang");
    EXPECT_EQ(SyllablePartText(55), "u");
    // Part numbers 0 and 56 lie outside 1..55 and give empty text.
    EXPECT_EQ(SyllablePartText(0), "");
    EXPECT_EQ(SyllablePartText(56), "");
    EXPECT_EQ(SyllableOf(0), "");
    EXPECT_EQ(SyllableOf(2 | 24 << 8), "chang");
    EXPECT_EQ(SyllableOf(10), "n");         // an initial alone
    EXPECT_EQ(SyllableOf(30u << 8), "er");  // a final alone

    const struct {
        const char* hanzi;
        const char* readings[3];
    } cases[] = {
        {"长", {"chang", "zhang", ""}}, {"乐", {"le", "yue", ""}},
        {"大", {"da", "dai", "tai"}},   {"绿", {"lu", "", ""}},
        {"略", {"lue", "", ""}},        {"嗯", {"n", "", ""}},
        {"啊", {"a", "e", ""}},         {"行", {"xing", "hang", "heng"}},
    };
    for (const auto& c : cases) {
        const std::string pair = test::G(c.hanzi);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(HanziReading(std::uint8_t(pair[0]), std::uint8_t(pair[1]), r + 1),
                      c.readings[r])
                << c.hanzi << " reading " << r + 1;
        }
    }
    // Reading 4 is past the three slots and gives empty text.
    EXPECT_EQ(HanziReading(0xB0, 0xA1, 4), "");
    // The lead byte A3 is below B0, the start of the hanzi area.
    EXPECT_EQ(HanziReading(0xA3, 0xC1), "");  // outside the hanzi area
}

}  // namespace
}  // namespace tamsel::tracking
