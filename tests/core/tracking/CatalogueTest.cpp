#include "core/tracking/Catalogue.h"

#include <gtest/gtest.h>

#include "support/Gbk.h"

namespace tamsel::tracking {
namespace {

using test::G;

struct CatalogueRow {
    const char* number;
    const char* name;   // UTF-8
    const char* shown;  // the name as the list shows it, UTF-8
    const char* initial;
    const char* code;
};

// Every company in list order, with what the boxes show and what the tracking service expects.
constexpr CatalogueRow kRows[] = {
    {"1", "安捷", "安捷", "A", "anjie"},
    {"2", "安信达", "安信达", "A", "anxinda"},
    {"3", "彪记", "彪记", "B", "biaoji"},
    {"4", "百福东方", "百福东方", "B", "baifudongfang"},
    {"5", "长宇物流", "长宇物流", "C", "changyuwuliu"},
    {"6", "大田物流", "大田物流", "D", "datianwuliu"},
    {"7", "德邦物流", "德邦物流", "D", "debangwuliu"},
    {"8", "递四方", "递四方", "D", "disifang"},
    {"9", "ESM", "ＥＳＭ", "E", "esm"},
    {"10", "飞康达", "飞康达", "F", "feikangda"},
    {"11", "凤凰快递", "凤凰快递", "F", "fenghuangkuaidi"},
    {"12", "飞快达", "飞快达", "F", "feikuaida"},
    {"13", "港中能达", "港中能达", "G", "gangzhongnengda"},
    {"14", "广东邮政物流", "广东邮政物流", "G", "guangdongyouzhengwuliu"},
    {"15", "共速达", "共速达", "G", "gongsuda"},
    {"16", "汇通", "汇通", "H", "huitong"},
    {"17", "恒路物流", "恒路物流", "H", "hengluwuliu"},
    {"18", "华夏龙物流", "华夏龙物流", "H", "huaxialongwuliu"},
    {"19", "海红网送", "海红网送", "H", "haihongwangsong"},
    {"20", "海外环球", "海外环球", "H", "haiwaihuanqiu"},
    {"21", "佳怡物流", "佳怡物流", "J", "jiayiwuliu"},
    {"22", "京广快件", "京广快件", "J", "jingguangkuaijian"},
    {"23", "急先达", "急先达", "J", "jixianda"},
    {"24", "佳吉", "佳吉", "J", "jiaji"},
    {"25", "加运美", "加运美", "J", "jiayunmei"},
    {"26", "金大物流", "金大物流", "J", "jindawuliu"},
    {"27", "嘉里大通", "嘉里大通", "J", "jialidatong"},
    {"28", "晋越", "晋越", "J", "jinyue"},
    {"29", "快捷", "快捷", "K", "kuaijie"},
    {"30", "联邦", "联邦", "L", "lianbang"},
    {"31", "联昊通物流", "联昊通物流", "L", "lianhaowuliu"},
    {"32", "龙邦物流", "龙邦物流", "L", "longbanwuliu"},
    {"33", "立即送", "立即送", "L", "lijisong"},
    {"34", "乐捷递", "乐捷递", "L", "lejiedi"},
    {"35", "民航", "民航", "M", "minhang"},
    {"36", "美国快递", "美国快递", "M", "meiguokuaidi"},
    {"37", "门对门", "门对门", "M", "menduimen"},
    {"38", "配思", "配思", "P", "peisi"},
    {"39", "全晨快递", "全晨快递", "Q", "quanchenkuaidi"},
    {"40", "全峰", "全峰", "Q", "quanfeng"},
    {"41", "全际通", "全际通", "Q", "quanjitong"},
    {"42", "全日通快递", "全日通快递", "Q", "quanritongkuaidi"},
    {"43", "全一快递", "全一快递", "Q", "quanyikuaidi"},
    {"44", "如风达", "如风达", "R", "rufengda"},
    {"45", "三态速递", "三态速递", "S", "santaisudi"},
    {"46", "盛辉物流", "盛辉物流", "S", "shenghuiwuliu"},
    {"81", "申通", "申通", "S", "shentong"},
    {"47", "顺丰", "顺丰", "S", "shunfeng"},
    {"48", "速尔", "速尔", "S", "suer"},
    {"49", "盛丰", "盛丰", "S", "shengfeng"},
    {"50", "赛澳递", "赛澳递", "S", "saiaodi"},
    {"51", "天地华宇", "天地华宇", "T", "tiandihuayu"},
    {"52", "天天", "天天", "T", "tiantian"},
    {"53", "万家物流", "万家物流", "W", "wanjiawuliu"},
    {"54", "文捷速递", "文捷速递", "W", "wenjiesudi"},
    {"55", "伍圆", "伍圆", "W", "wuyuan"},
    {"56", "万象", "万象", "W", "wanxiang"},
    {"57", "新邦物流", "新邦物流", "X", "xinbangwuliu"},
    {"58", "信丰物流", "信丰物流", "X", "xinfengwuliu"},
    {"59", "星晨急便", "星晨急便", "X", "xingchenjibian"},
    {"60", "鑫飞鸿物流快递", "鑫飞鸿物流快递", "X", "xinfeihongwuliukuaidi"},
    {"61", "亚风速递", "亚风速递", "Y", "yafengsudi"},
    {"62", "一邦速递", "一邦速递", "Y", "yibangsudi"},
    {"63", "优速物流", "优速物流", "Y", "youshuwuliu"},
    {"64", "邮政国内", "邮政国内", "Y", "youzhengguonei"},
    {"65", "邮政国际", "邮政国际", "Y", "youzhengguoji"},
    {"66", "远成物流", "远成物流", "Y", "yuanchengwuliu"},
    {"67", "圆通", "圆通", "Y", "yuantong"},
    {"68", "源伟丰", "源伟丰", "Y", "yuanweifeng"},
    {"69", "元智捷诚", "元智捷诚", "Y", "yuanzhijiecheng"},
    {"70", "韵达", "韵达", "Y", "yunda"},
    {"71", "运通快递", "运通快递", "Y", "yuntongkuaidi"},
    {"72", "越丰物流", "越丰物流", "Y", "yuefengwuliu"},
    {"73", "源安达", "源安达", "Y", "yuananda"},
    {"74", "银捷速递", "银捷速递", "Y", "yinjiesudi"},
    {"75", "宅急送", "宅急送", "Z", "zhaijisong"},
    {"76", "中铁快运", "中铁快运", "Z", "zhongtiekuaiyun"},
    {"77", "中通", "中通", "Z", "zhongtong"},
    {"78", "中邮物流", "中邮物流", "Z", "zhongyouwuliu"},
    {"79", "忠信达", "忠信达", "Z", "zhongxinda"},
    {"80", "芝麻开门", "芝麻开门", "Z", "zhimakaimen"},
};

TEST(Catalogue, HoldsEightyOneRowsInListOrder) {
    EXPECT_EQ(CourierCatalogue.size(), 939u);
    EXPECT_FALSE(CourierCatalogue.ends_with("\r\n"));
    const std::vector<text::Text> rows = text::Split(CourierCatalogue, "\r\n");
    const std::vector<text::Text> items = CompanyListItems();
    ASSERT_EQ(rows.size(), std::size(kRows));
    ASSERT_EQ(items.size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const CatalogueRow& row = kRows[i];
        SCOPED_TRACE(std::string(row.number) + " " + row.name);
        const text::Text name = G(row.name);
        EXPECT_EQ(rows[i], std::string(row.number) + "=" + name);
        EXPECT_EQ(InitialOf(name), row.initial);
        EXPECT_EQ(items[i], std::string(row.initial) + "-" + G(row.shown));
        EXPECT_EQ(ServiceCodeOf(items[i]), row.code);
        EXPECT_EQ(ServiceCodeOf(name), row.code);
        EXPECT_EQ(CompanyDisplayText(name), std::string(row.initial) + "-" + name);
    }
}

TEST(Catalogue, CountCaption) {
    EXPECT_EQ(CompanyCountCaption(81), G("快递：(81)"));
    EXPECT_EQ(CompanyCountCaption(0), G("快递：(0)"));
}

TEST(ServiceCode, FromWhatStandsInTheBox) {
    const struct {
        std::string box;
        std::string code;
    } cases[] = {
        {G("顺丰"), "shunfeng"},   // typed, without "-"
        {G("A-B-韵达"), "yunda"},  // only the part after the last "-"
        {G("S-申通"), "shentong"},
        {"esm", "esm"},  // typed in either case
        {"ESM", "esm"},
        {G("E-ＥＳＭ"), "esm"},  // the list item
        {"ems", "ems"},
        {"-", ""},  // an empty shortcut caption
        {"", ""},
        {G("龙邦物流快递"), "longbanwuliukuaidi"},  // replacements apply anywhere in the code
        {G("优速物流"), "youshuwuliu"},
        {G("联昊通物流"), "lianhaowuliu"},
        {G("联昊通"), "lianhaotong"},         // no replacement without 物流
        {G("申通 快递"), "shentong kuaidi"},  // a blank passes through
        {G("顺丰。"), G("shunfeng。")},       // Chinese punctuation stays as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceCodeOf(c.box), c.code) << test::Utf8(c.box);
    }
}

TEST(Initial, FirstCharacterOfThePinyin) {
    const struct {
        std::string name;
        std::string initial;
    } cases[] = {
        {G("申通"), "S"}, {"ems", "E"},        {G("7天快递"), "7"},
        {"", ""},         {G("【顺丰】"), ""},  // never half of a double-byte character
        {"\xB0", ""},                           // a lone lead byte has no pinyin
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InitialOf(c.name), c.initial) << test::Utf8(c.name);
    }
    EXPECT_EQ(CompanyDisplayText(""), "-");
    EXPECT_EQ(CompanyDisplayText("ems"), "E-ems");  // not converted to full width
    // The "-" after an empty initial is found again, so the code is the name's.
    EXPECT_EQ(CompanyDisplayText(G("【顺丰】")), "-" + G("【顺丰】"));
    EXPECT_EQ(ServiceCodeOf(CompanyDisplayText(G("【顺丰】"))), G("【shunfeng】"));
}

TEST(Pinyin, ReadingOneOfEachHanziAndHalfWidthForTheRest) {
    const struct {
        std::string text;
        std::string pinyin;
    } cases[] = {
        {G("长乐大"), "changleda"},
        {G("绿"), "lu"},
        {G("嗯"), "n"},
        {"Esm 1~", "Esm 1~"},                        // ASCII goes to full width and back
        {G("ＥＳＭ　～"), "ESM ~"},                  // full-width forms come back half-width
        {"\xA1\xEE\xA1\xEF", "**"},                  // the two stars
        {G("丂"), G("丂")},                          // a GBK extension character stays
        {G("《申通》、。"), G("《shentong》、。")},  // so does Chinese punctuation
        {G("申") + "\xB0", "shen"},                  // a lead byte standing last is dropped
        {"\xD7\xFA", ""},                            // an unused hanzi position has no pinyin
        {G("申") + "\t" + G("通"), "shen\ttong"},    // a control character keeps its place
        {"\x80" + G("申"), "\x80shen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinOf(c.text), c.pinyin) << test::Hex(c.text);
    }
}

TEST(Pinyin, InitialsOfEveryCharacter) {
    const struct {
        std::string text;
        std::string initials;
    } cases[] = {
        {G("顺丰"), "sf"},
        {G("中通"), "zt"},
        {G("中铁快运"), "ztky"},
        {G("长乐"), "cl"},     // reading 1 of each, as the service codes take it
        {G("嗯"), "n"},        // a syllable without an initial gives its final's letter
        {"ESM", "ESM"},        // ASCII as it is
        {G("ＥＳＭ"), "ESM"},  // full-width letters half-width, as a query stores them
        {G("7天快递"), "7tkd"},
        {G("丂通"), G("丂") + "t"},  // a GBK extension character stays whole
        {G("《申通》"), G("《") + "st" + G("》")},
        {"\xD7\xFA" + G("通"), "t"},  // a hanzi position without pinyin gives nothing
        {G("申") + "\xB0", "s"},      // a lead byte standing last is dropped
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinInitialsOf(c.text), c.initials) << test::Hex(c.text);
    }
    // The same reading as the list's initials: each catalogue name begins with its InitialOf.
    for (const CatalogueRow& row : kRows) {
        const std::string initials = PinyinInitialsOf(G(row.name));
        ASSERT_FALSE(initials.empty()) << row.name;
        EXPECT_EQ(text::ToUpperAscii(initials.substr(0, 1)), row.initial) << row.name;
    }
}

TEST(Pinyin, Gb2312HanziArea) {
    const struct {
        std::string pair;
        bool hanzi;
    } cases[] = {
        {"\xB0\xA1", true},         {"\xF7\xFE", true},  {"\xD7\xFA", true},  {"\xAF\xFE", false},
        {"\xF8\xA1", false},        {"\xB0\xA0", false}, {"\xB0\xFF", false}, {"\xB0 ", false},
        {"\xA1\xA1", false},        {" \xB0\xA1", true},  // spaces are removed first
        {"\xA1\xA1\xB0\xA1", true}, {"", false},         {"a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsGb2312Hanzi(c.pair), c.hanzi) << test::Hex(c.pair);
    }
}

}  // namespace
}  // namespace tamsel::tracking
