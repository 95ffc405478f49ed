// Prepares a program directory for the end-to-end run: four history records, one of them with
// a stored three-line trace that was signed for and one with a remark, and a Config.ini with
// six shortcut captions. With --watched, the one record is a parcel on the way that the demo
// vendor service's live mode moves on (顺丰 SF1000000002), not queried yet.
//
//   e2e_seed_program_dir DIR [--watched]

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/history/store/HistoryStore.h"
#include "core/settings/ShortcutConfig.h"
#include "core/text/CodePage.h"

namespace {

using tamsel::text::Utf8ToGbk;

std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) {
        out += Utf8ToGbk(line) + "\r\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool watched = argc == 3 && std::string(argv[2]) == "--watched";
    if (argc != 2 && !watched) {
        std::fprintf(stderr, "usage: e2e_seed_program_dir DIR [--watched]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    tamsel::history::HistoryStore store(dir);
    bool ok = true;
    store.EnsureHistoryFiles(
        [&ok](const tamsel::history::FilesResult& r) { ok = ok && r.status.ok(); });

    const auto add = [&](const char* number, const char* company, const std::string& times,
                         const std::string& descriptions, const char* remark) {
        store.AddHistoryRecord(number, Utf8ToGbk(company), times, descriptions, Utf8ToGbk(remark),
                               [&ok](const tamsel::history::WriteResult& r) {
                                   ok = ok && r.outcome == tamsel::history::WriteOutcome::Written;
                               });
    };
    if (watched) {
        add("SF1000000002", "顺丰", {}, {}, "妈妈的书");
    } else {
        add("368421095512", "顺丰",
            Lines({"2024-03-01 09:12:45", "2024-03-01 18:40:02", "2024-03-02 10:05:31"}),
            Lines({"【深圳市】顺丰速运 已收取快件", "【广州市】快件已到达 广州集散中心",
                   "【广州市】已签收,签收人是：前台，感谢使用"}),
            "妈妈的生日礼物");
        add("YT7300219864", "圆通", {}, {}, "双击备注");
        add("4302176650133", "韵达", Lines({"2024-03-03 14:20:11"}),
            Lines({"【杭州市】韵达快递 已揽收"}), "双击备注");
        add("75312046811", "中通", {}, {}, "双击备注");
    }

    tamsel::settings::ShortcutCaptions captions;
    const char* names[] = {"顺丰", "圆通", "韵达", "中通", "宅急送", "申通"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        captions[i] = Utf8ToGbk(names[i]);
    }
    tamsel::settings::SaveShortcutCaptions(dir, captions);
    if (!ok || !std::filesystem::exists(dir / "Config.ini")) {
        std::fprintf(stderr, "e2e_seed_program_dir: could not prepare %s\n", argv[1]);
        return 1;
    }
    return 0;
}
