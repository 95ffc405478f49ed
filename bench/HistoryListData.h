#pragma once
// A history list load as the find benchmarks use it: `records` records, each with a trace of
// `traceLines` description lines (every other one signed for), a number (every third with SF
// in front), one of eight couriers and one of a few remarks. The same every time.

#include <random>
#include <string>

#include "core/history/store/HistoryStore.h"
#include "core/text/CodePage.h"

namespace tamsel::bench {

inline history::ListResult MakeHistoryList(int records, int traceLines) {
    const char* places[] = {"深圳转运中心",     "【广州市】白云区集散点", "上海浦东新区营业部",
                            "北京顺义分拨中心", "杭州萧山枢纽",           "望江市航空枢纽"};
    const char* companies[] = {"顺丰",   "圆通", "韵达",   "中通",
                               "宅急送", "申通", "ＥＳＭ", "中铁快运"};
    const char* remarks[] = {"双击备注", "给妈妈", "Office chair", "书", "双击备注", ""};
    std::mt19937 random(7);
    history::ListResult list;
    for (int i = 0; i < records; ++i) {
        std::string descriptions;
        for (int line = 0; line < traceLines; ++line) {
            descriptions += "快件已到达 " + std::string(places[random() % 6]) +
                            "，正在发往下一站（第" + std::to_string(line) + "站）\r\n";
        }
        if (i % 2 == 0) {
            descriptions += "已签收，签收人是：门卫\r\n";
        }
        const std::string number = (i % 3 == 0 ? "SF" : "") + std::to_string(1000000000 + i * 7);
        history::RecordTexts texts{text::Utf8ToGbk(remarks[random() % 6]),
                                   text::Utf8ToGbk(companies[random() % 8]),
                                   text::Utf8ToGbk(descriptions)};
        list.entries.push_back(
            history::HistoryEntryText(texts.remark, texts.descriptions, number, texts.company));
        list.numbers.push_back(number);
        list.texts.push_back(std::move(texts));
    }
    return list;
}

}  // namespace tamsel::bench
