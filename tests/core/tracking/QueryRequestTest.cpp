// The request side of a query: the input checks, the company code and stored name, the
// percent-encoding of the number, the random digits and the URL they make.
#include "core/tracking/QueryRequest.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

using test::G;
using test::Utf8;

// Counts the times pending events were run.
class CountingLoop final : public platform::EventLoop {
  public:
    void ProcessPendingEvents() override { ++processed; }
    void WaitForWake(std::chrono::milliseconds) override {}
    void Wake() override {}
    int processed = 0;
};

RandomDigitSource::TickCount FixedTick(std::uint32_t tick) {
    return [tick] { return tick; };
}

TEST(QueryInputMessageTest, CompanyFirstThenTheTrimmedNumber) {
    struct Case {
        const char* box;  // UTF-8
        const char* number;
        std::optional<std::string_view> message;
    };
    const Case cases[] = {
        {"", "123", kChooseCompanyMessage},
        {"", "", kChooseCompanyMessage},
        {"S-申通", "", kFillNumberMessage},
        {"S-申通", "  ", kFillNumberMessage},
        {"S-申通", "　 　", kFillNumberMessage},  // full-width spaces too
        {"S-申通", " 123 ", std::nullopt},
        {" ", "1", std::nullopt},  // the box text is not trimmed
    };
    for (const Case& c : cases) {
        const auto message = QueryInputMessage(G(c.box), G(c.number));
        EXPECT_EQ(message, c.message) << c.box << " / " << c.number;
    }
    EXPECT_EQ(Utf8(kChooseCompanyMessage), "请选择快递公司！");
    EXPECT_EQ(Utf8(kFillNumberMessage), "请填写快递单号！");
}

TEST(QueryTargetTest, CodeCompanyAndNumberOfTheBoxes) {
    struct Case {
        const char* box;  // UTF-8
        const char* number;
        const char* code;
        const char* company;  // UTF-8, as stored
        const char* trimmed;
    };
    const Case cases[] = {
        {"S-申通", " 123 ", "shentong", "申通", "123"},
        {"顺丰", "SF1", "shunfeng", "顺丰", "SF1"},  // typed without "-": used whole
        {"A-B-韵达", "1", "yunda", "韵达", "1"},     // the part after the last "-"
        {"ems", "1", "ems", "ＥＭＳ", "1"},          // upper-cased and full-width
        {"E-ＥＳＭ", "1", "esm", "ＥＳＭ", "1"},
        {"L-龙邦物流", "1", "longbanwuliu", "龙邦物流", "1"},
        {"Y-优速物流", "1", "youshuwuliu", "优速物流", "1"},
        {"L-联昊通物流", "1", "lianhaowuliu", "联昊通物流", "1"},
        {"Z-中通", "　12 3　", "zhongtong", "中通", "12 3"},
    };
    for (const Case& c : cases) {
        const QueryTarget target = QueryTargetOf(G(c.box), G(c.number));
        EXPECT_EQ(target.code, c.code) << c.box;
        EXPECT_EQ(Utf8(target.company), c.company) << c.box;
        EXPECT_EQ(Utf8(target.number), c.trimmed) << c.box;
        EXPECT_EQ(Utf8(HistoryCompanyOf(G(c.box))), c.company) << c.box;
    }
}

TEST(EncodeQueryValueTest, OnlyUnreservedCharactersStandAsTheyAre) {
    struct Case {
        std::string value;
        const char* encoded;
    };
    const Case cases[] = {
        {"123", "123"},
        {"SF1234567890", "SF1234567890"},
        {"az-AZ.09_~", "az-AZ.09_~"},
        {"1&type=ems", "1%26type%3Dems"},
        {"12#3", "12%233"},
        {"100%", "100%25"},
        {"12 34", "12%2034"},
        {"a+b/c?d", "a%2Bb%2Fc%3Fd"},
        {G("单号"), "%B5%A5%BA%C5"},  // GBK bytes
        {std::string("\x7F\xFF", 2), "%7F%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeQueryValue(c.value), c.encoded) << c.encoded;
    }
}

TEST(RandomDigitsTest, SeedIsTickPlusAGrowingOffset) {
    struct Case {
        std::uint32_t tick;
        std::uint32_t offset;
        std::uint32_t seed;
        std::uint32_t nextOffset;
    };
    const Case cases[] = {
        {0, 0, 0, 100},
        {1000, 0, 1000, 332},
        {1000, 332, 1332, 484},
        {0xFFFFFFF0u, 0x20, 0x10, 148},  // the tick count wraps
    };
    for (const Case& c : cases) {
        const auto seeding = RandomDigitSource::SeedingAt(c.tick, c.offset);
        EXPECT_EQ(seeding.seed, c.seed) << c.tick << "+" << c.offset;
        EXPECT_EQ(seeding.nextOffset, c.nextOffset) << c.tick << "+" << c.offset;
    }
}

TEST(RandomDigitsTest, CallsInOneMillisecondDifferAndEventsRunAfterEachDigit) {
    CountingLoop loop;
    RandomDigitSource digits(FixedTick(5000), &loop);
    const text::Text first = digits.RandomDigits(16);
    const text::Text second = digits.RandomDigits(16);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(second.size(), 16u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find_first_not_of("0123456789"), text::Text::npos);
    EXPECT_EQ(second.find_first_not_of("0123456789"), text::Text::npos);
    EXPECT_EQ(loop.processed, 32);
    EXPECT_EQ(digits.RandomDigits(0), "");

    // The digits follow from the seeds alone: a second source at the same tick repeats them.
    RandomDigitSource again(FixedTick(5000), nullptr);
    EXPECT_EQ(again.RandomDigits(16), first);
    EXPECT_EQ(again.RandomDigits(16), second);
}

TEST(RandomDigitsTest, DigitsAreEvenlySpread) {
    RandomDigitSource digits(FixedTick(123456), nullptr);
    std::array<int, 10> counts{};
    constexpr int kCalls = 5000;
    constexpr int kLength = 20;
    for (int i = 0; i < kCalls; ++i) {
        for (const char d : digits.RandomDigits(kLength)) {
            ++counts[std::size_t(d - '0')];
        }
    }
    // 10,000 expected per digit; a spread beyond 5 % would be a biased draw (the seeds are
    // fixed, so this is no matter of luck).
    for (int d = 0; d < 10; ++d) {
        EXPECT_NEAR(counts[std::size_t(d)], kCalls * kLength / 10, kCalls * kLength / 200) << d;
    }
}

TEST(BuildQueryUrlTest, BaseCodeNumberAndTwoDigitStrings) {
    const std::string base = "http://127.0.0.1:18080/query?type=";
    RandomDigitSource digits(FixedTick(77), nullptr);
    RandomDigitSource expected(FixedTick(77), nullptr);
    const text::Text url = BuildQueryUrl(base, "shentong", "123", digits);
    const text::Text first = expected.RandomDigits(16);
    const text::Text second = expected.RandomDigits(16);
    EXPECT_EQ(url,
              base + "shentong&postid=123&id=1&valicode=&temp=0." + first + "&tmp=0." + second);
    EXPECT_NE(first, second);

    // A number with characters of the query syntax cannot add or change parameters.
    const text::Text odd = BuildQueryUrl(base, "ems", G("1&id=2 #单"), digits);
    EXPECT_EQ(odd.substr(0, odd.find("&id=1&")), base + "ems&postid=1%26id%3D2%20%23%B5%A5");
}

}  // namespace
}  // namespace tamsel::tracking
