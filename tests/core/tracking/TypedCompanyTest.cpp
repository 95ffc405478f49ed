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

}  // namespace
}  // namespace tamsel::tracking
