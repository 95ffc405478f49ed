#include "core/tracking/TypedCompany.h"

#include <gtest/gtest.h>

#include "core/tracking/Catalogue.h"
#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

using test::G;

TEST(TypedCompany, CompanyNameIsThePartAfterTheLastHyphenWithoutBlanks) {
    struct Case {
        const char* boxText;
        const char* name;
    };
    const Case cases[] = {
        {"顺丰", "顺丰"},
        {"S-顺丰", "顺丰"},
        {" 顺丰　", "顺丰"},
        {"x-y-韵达", "韵达"},
        {"S- 申通 ", "申通"},
        {"-", ""},
        {"", ""},
        {"ems", "ems"},
        {"E-ＥＳＭ", "ＥＳＭ"},
        {"鑫飞鸿物流快递", "鑫飞鸿物流快递"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompanyNameOf(G(c.boxText)), G(c.name)) << c.boxText;
    }
}

TEST(TypedCompany, TypedTextLeadsToTheFirstItemItBeginsOrWhoseCodeItBegins) {
    const std::vector<text::Text> items = CompanyListItems();
    struct Case {
        const char* typed;
        const char* item;  // nullptr: no item
    };
    const Case cases[] = {
        {"S-顺丰", "S-顺丰"},    // the item's own text
        {"s-顺", "S-顺丰"},      // its beginning, initial in lower case
        {"S-", "S-三态速递"},    // the first item of the initial
        {"s", "S-三态速递"},     // by text and by code alike
        {"shunfeng", "S-顺丰"},  // the service code
        {"shun", "S-顺丰"},      // part of it
        {"SHENT", "S-申通"},     // in capitals
        {"顺丰", "S-顺丰"},      // the name alone, through its code
        {"韵", "Y-韵达"},        // one character of it
        {"esm", "E-ＥＳＭ"},     // the Latin name, shown full-width
        {"zhimakai", "Z-芝麻开门"},
        {"yd", nullptr},  // no item's text or code begins so
        {"qq", nullptr},
        {"", nullptr},
        {"  ", nullptr},
    };
    for (const Case& c : cases) {
        const int index = ItemNearestTyped(items, G(c.typed));
        if (c.item == nullptr) {
            EXPECT_EQ(index, -1) << c.typed;
        } else {
            ASSERT_GE(index, 0) << c.typed;
            EXPECT_EQ(items[std::size_t(index)], G(c.item)) << c.typed;
        }
    }
}

TEST(TypedCompany, AnEmptyListLeadsNowhere) {
    EXPECT_EQ(ItemNearestTyped({}, "shunfeng"), -1);
}

TEST(TypedCompany, ATypedCompanyIsResolvedOrRefusedWithItsCandidates) {
    using Kind = CompanyResolution::Kind;
    struct Case {
        const char* typed;
        Kind kind;
        std::vector<const char*> texts;  // the box text, or the candidates
    };
    const std::vector<Case> cases = {
        {"S-申通", Kind::Company, {"S-申通"}},
        {"s-申通", Kind::Company, {"S-申通"}},
        {"E-ESM", Kind::Company, {"E-ＥＳＭ"}},  // the catalogue's own writing
        {"申通", Kind::Company, {"S-申通"}},
        {" 申通 ", Kind::Company, {"S-申通"}},
        {"x-申通", Kind::Company, {"S-申通"}},  // as the box, the part after the last "-"
        {"esm", Kind::Company, {"E-ＥＳＭ"}},
        {"ＥＳＭ", Kind::Company, {"E-ＥＳＭ"}},
        {"shentong", Kind::Company, {"S-申通"}},
        {"longbanwuliu", Kind::Company, {"L-龙邦物流"}},  // the code, not the plain pinyin
        {"st", Kind::Company, {"S-申通"}},
        {"ZJS", Kind::Company, {"Z-宅急送"}},
        {"zt", Kind::Company, {"Z-中通"}},  // 中铁快运 (ztky) only begins so
        {"申", Kind::Company, {"S-申通"}},
        {"shent", Kind::Company, {"S-申通"}},
        {"sf", Kind::Ambiguous, {"S-顺丰", "S-盛丰"}},
        {"shen", Kind::Ambiguous, {"S-盛辉物流", "S-申通", "S-盛丰"}},
        {"中", Kind::Ambiguous, {"Z-中铁快运", "Z-中通", "Z-中邮物流"}},  // not 忠信达
        {"ems", Kind::Typed, {"ems"}},  // no company of the catalogue: as typed
        {" abc123 ", Kind::Typed, {"abc123"}},
        {"顺风快运", Kind::Unknown, {}},
        {"a b", Kind::Unknown, {}},
        {"", Kind::Unknown, {}},
        {"   ", Kind::Unknown, {}},
    };
    for (const Case& c : cases) {
        const CompanyResolution r = ResolveTypedCompany(G(c.typed));
        EXPECT_EQ(r.kind, c.kind) << c.typed;
        std::vector<std::string> texts;
        if (c.kind == Kind::Ambiguous) {
            for (const auto& candidate : r.candidates) {
                texts.push_back(test::Utf8(candidate));
            }
        } else if (c.kind != Kind::Unknown) {
            texts.push_back(test::Utf8(r.boxText));
        }
        EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end())) << c.typed;
    }
}

}  // namespace
}  // namespace tamsel::tracking
