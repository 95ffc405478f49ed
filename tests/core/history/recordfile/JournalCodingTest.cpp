// The journal's zero-run form, and a journal with a plain range longer than our writer makes.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "HandBuilt.h"
#include "StoreScript.h"
#include "core/history/recordfile/JournalCoding.h"
#include "core/history/recordfile/RecordFileEngine.h"
#include "core/history/recordfile/RecordFileFormat.h"
#include "core/history/recordfile/StoreLock.h"
#include "core/history/store/HistoryTable.h"

namespace tamsel::history::testing {
namespace {

using namespace journal;

std::string Zeros(std::size_t n) {
    return std::string(n, '\0');
}

struct PackCase {
    const char* name;
    std::string bytes;
    bool packs;  // whether the zero-run form is shorter
};

class ZeroRuns : public ::testing::TestWithParam<PackCase> {};

TEST_P(ZeroRuns, ExpandToTheSameBytes) {
    const std::string& bytes = GetParam().bytes;
    std::string packed;
    ASSERT_EQ(PackZeroRuns(bytes.data(), bytes.size(), packed), GetParam().packs);
    if (!GetParam().packs) {
        return;
    }
    EXPECT_LE(packed.size() + 16, bytes.size());
    std::string out(bytes.size(), 'x');
    ASSERT_TRUE(UnpackZeroRuns(packed.data(), packed.size(), out.data(), out.size()));
    EXPECT_EQ(out, bytes);
    // One byte more or less than the bytes it stands for is not its form.
    std::string other(bytes.size() + 1, 'x');
    EXPECT_FALSE(UnpackZeroRuns(packed.data(), packed.size(), other.data(), other.size()));
    EXPECT_FALSE(UnpackZeroRuns(packed.data(), packed.size(), other.data(), bytes.size() - 1));
}

std::string Record() {
    std::string r = Zeros(1572);
    r.replace(0, 16, "\x7B\0\0\0SF1000000123", 16);
    r.replace(504, 8, "\xCB\xB3\xB7\xE1\xCB\xD9\xD4\xCB");
    r.replace(1004, 8, "\x05\0\0\0\x06\0\0\0", 8);
    return r;
}

std::string Noise(std::size_t n, unsigned seed, int zeroPercent) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = int(rng() % 100) < zeroPercent ? '\0' : char(1 + rng() % 255);
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroRuns,
    ::testing::Values(PackCase{"AllZero", Zeros(1 << 20), true},
                      PackCase{"ARecord", Record(), true},
                      PackCase{"RecordsInARow", Record() + Record() + Record(), true},
                      PackCase{"TrailingZeros", std::string(100, 'a') + Zeros(300), true},
                      PackCase{"LeadingZeros", Zeros(300) + std::string(100, 'a'), true},
                      PackCase{"ShortZeroRunsStayLiteral", Noise(4096, 1, 30), false},
                      PackCase{"NoZeros", std::string(600, 'q'), false},
                      PackCase{"TooShortToGain", Zeros(20), false},
                      PackCase{"RandomRunsOfZeros",
                               Noise(500, 2, 0) + Zeros(777) + Noise(33, 3, 50) + Zeros(40) +
                                   Noise(1, 4, 0) + Zeros(31) + Noise(2, 5, 0) + Zeros(64),
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// The form as its description gives it, a byte at a time: each piece's zeros, then literal
// bytes up to the next run of at least 32 zero bytes (or the end); nothing when that is not
// at least 16 bytes shorter.
std::optional<std::string> PackedByTheRule(const std::string& bytes) {
    auto zerosAt = [&](std::size_t i) {
        std::size_t k = i;
        while (k < bytes.size() && bytes[k] == 0) {
            ++k;
        }
        return k - i;
    };
    std::string out;
    auto put = [&](std::size_t v) {
        char b[4];
        format::PutInt32(b, std::int32_t(v));
        out.append(b, 4);
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t from = at + zerosAt(at);
        std::size_t to = from;
        while (to < bytes.size() && (bytes[to] != 0 || zerosAt(to) < 32)) {
            to += bytes[to] != 0 ? 1 : zerosAt(to);
        }
        put(from - at);
        put(to - from);
        out.append(bytes, from, to - from);
        at = to;
    }
    if (out.size() + 16 > bytes.size()) {
        return std::nullopt;
    }
    return out;
}

// Zero runs of every length about the one that counts (31, 32, 33 ...), at every offset
// from an 8-byte boundary, between literal bytes that hold short zero runs of their own.
TEST(ZeroRunForm, BreaksTheLiteralBytesAtEveryLongZeroRunAndNowhereElse) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int parts = 1 + int(rng() % 6);
        for (int p = 0; p < parts; ++p) {
            if (rng() % 2 == 0) {
                bytes += Zeros(std::size_t(rng() % 3 == 0 ? 28 + rng() % 8 : rng() % 80));
            } else {
                bytes += Noise(std::size_t(rng() % 70), unsigned(rng()), int(rng() % 40));
            }
        }
        if (bytes.empty()) {
            continue;
        }
        std::string packed;
        const auto expected = PackedByTheRule(bytes);
        ASSERT_EQ(PackZeroRuns(bytes.data(), bytes.size(), packed), expected.has_value())
            << "round " << round;
        if (expected) {
            ASSERT_EQ(packed, *expected) << "round " << round;
        }
    }
}

// The mask of zero bytes, in both its forms, for bytes that are zero, or the values about
// which the word form's arithmetic turns (1, 0x7F, 0x80, 0xFF), at any position.
TEST(ZeroRunForm, TheMaskOfZeroBytesMarksEveryZeroByteAndNoOther) {
    std::mt19937 rng(11);
    const unsigned char values[] = {0, 1, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        char bytes[64];
        std::uint64_t expected = 0;
        for (int i = 0; i < 64; ++i) {
            const bool pick = rng() % 2 == 0;
            bytes[i] = char(pick ? values[rng() % sizeof values] : rng() % 256);
            expected |= bytes[i] == 0 ? std::uint64_t(1) << i : 0;
        }
        ASSERT_EQ(ZeroByteMask(bytes), expected) << "round " << round;
        ASSERT_EQ(ZeroByteMaskByWords(bytes), expected) << "round " << round;
    }
}

// Zero bytes packed without being looked at: the same form as when they are, or the same
// refusal (too few of them for the form to be shorter).
TEST(ZeroRunForm, OfZeroBytesAloneIsTheSameWithoutLookingAtThem) {
    for (const std::size_t n : {0, 1, 8, 23, 24, 25, 64, 1000, 262144}) {
        const std::string zeros(n, '\0');
        std::string looked;
        std::string unlooked;
        const bool packed = PackZeroRuns(zeros.data(), n, looked);
        ASSERT_EQ(PackZeros(n, unlooked), packed) << n;
        if (packed) {
            EXPECT_EQ(unlooked, looked) << n;
        }
    }
}

TEST(ZeroRunForm, MalformedPiecesAreRefused) {
    std::string packed;
    const std::string bytes = Record();
    ASSERT_TRUE(PackZeroRuns(bytes.data(), bytes.size(), packed));
    std::string out(bytes.size(), '\0');
    const std::string cutInAPiece = packed.substr(0, packed.size() - 3);
    EXPECT_FALSE(UnpackZeroRuns(cutInAPiece.data(), cutInAPiece.size(), out.data(), out.size()));
    const std::string cutInAHeader = packed.substr(0, 5);
    EXPECT_FALSE(UnpackZeroRuns(cutInAHeader.data(), cutInAHeader.size(), out.data(), out.size()));
    std::string tooManyZeros = packed;
    tooManyZeros[3] = '\x7F';  // the first zero count past the end of the bytes
    EXPECT_FALSE(UnpackZeroRuns(tooManyZeros.data(), tooManyZeros.size(), out.data(), out.size()));
    std::string literalPastTheEnd = packed;
    literalPastTheEnd[7] = '\x7F';
    EXPECT_FALSE(
        UnpackZeroRuns(literalPastTheEnd.data(), literalPastTheEnd.size(), out.data(), out.size()));
}

// A hot journal whose checksums hold but with one plain range longer than a piece, which our
// writer never makes: it is refused as incomplete and removed, and none of its bytes reach
// the files.
TEST(PlainJournal, OfALongRangeIsRefusedAsIncomplete) {
    test::TempDir dir;
    WriteEmptyHistory(dir.path());
    {
        RecordFileEngine engine({std::chrono::milliseconds(2000), Durability::NoSync, nullptr});
        ASSERT_TRUE(engine.OpenStore((dir.path() / "Date").string()).ok());
        for (int i = 0; i < 800; ++i) {
            const std::string number = "N" + std::to_string(i);
            const std::array<FieldValue, 1> values = {{{field::kNumber, number}}};
            ASSERT_TRUE(engine.AppendRecord(values).ok());
        }
    }
    const PairBytes before = ReadPair(dir.path());
    ASSERT_GT(before.table.size(), std::size_t(1) << 20);
    const std::uint32_t salt = 0x5EED;
    std::string journal(64, '\0');
    journal.replace(0, 8, "WEDJRNL1");
    format::PutInt32(journal.data() + 8, std::int32_t(salt));
    format::PutInt64(journal.data() + 16, std::int64_t(before.table.size()));
    format::PutInt64(journal.data() + 24, std::int64_t(before.blocks.size()));
    format::PutInt64(journal.data() + 32, 1);
    Checksum head(salt);
    head.Add(journal.data(), 56);
    format::PutInt64(journal.data() + 56, head.Value());
    std::string range(24, '\0');
    format::PutInt64(range.data() + 8, 0);
    format::PutInt64(range.data() + 16, std::int64_t(before.table.size()));
    range += before.table;
    Checksum sum(salt);
    sum.Add(range.data(), range.size());
    char tail[8];
    format::PutInt64(tail, sum.Value());
    journal += range + std::string(tail, 8);
    test::TempDir::WriteFile(dir / "Date.edb-journal", journal);
    // Bytes that a rollback from it would overwrite, and a length it would cut.
    const std::string table(before.table.size() + 5000, 'z');
    test::TempDir::WriteFile(dir / "Date.edb", table);

    ASSERT_TRUE(RecoverStore({dir / "Date.edb", dir / "Date.edt"}).ok());
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edb"), table);
    EXPECT_EQ(test::TempDir::ReadFile(dir / "Date.edt"), before.blocks);
    EXPECT_FALSE(std::filesystem::exists(dir / "Date.edb-journal"));
}

}  // namespace
}  // namespace tamsel::history::testing
