/*
 * Builds the file dialogs and messages of history export and import, and interprets the answer of
 * the save dialog. ExportDialogRequest offers a CSV filter and then a JSON filter; ExportFormatOf
 * and ExportPathOf read the chosen filter and path back from the answer, and RecordsToExport picks
 * the records to write. The message builders return platform::Message values whose texts are GBK,
 * with paths converted from UTF-8 through PathText.
 */
#include "core/history/transfer/TransferDialogs.h"

#include <algorithm>
#include <string_view>

#include "core/text/CodePage.h"

namespace tamsel::history {
namespace {

// "已导出 "
inline constexpr std::string_view kExportedBefore = "\xD2\xD1\xB5\xBC\xB3\xF6 ";
// " 条历史记录到："
inline constexpr std::string_view kExportedAfter =
    " \xCC\xF5\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xB5\xBD\xA3\xBA";
// "导出失败，无法写入文件："
inline constexpr std::string_view kExportNotWritten =
    "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xAC\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE\xA3"
    "\xBA";
// "导出失败，历史记录无法读取。"
inline constexpr std::string_view kExportNotRead =
    "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC\xA3\xAC\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xCE\xDE\xB7\xA8\xB6"
    "\xC1\xC8\xA1\xA1\xA3";
// "文件已存在，是否替换？"
inline constexpr std::string_view kReplaceQuestion =
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA\xA3\xAC\xCA\xC7\xB7\xF1\xCC\xE6\xBB\xBB\xA3\xBF";
// "导入完成：新增 "
inline constexpr std::string_view kImportedBefore =
    "\xB5\xBC\xC8\xEB\xCD\xEA\xB3\xC9\xA3\xBA\xD0\xC2\xD4\xF6 ";
// " 条，更新 "
inline constexpr std::string_view kImportedUpdated = " \xCC\xF5\xA3\xAC\xB8\xFC\xD0\xC2 ";
// " 条，保留 "
inline constexpr std::string_view kImportedKept = " \xCC\xF5\xA3\xAC\xB1\xA3\xC1\xF4 ";
// " 条。"
inline constexpr std::string_view kImportedAfter = " \xCC\xF5\xA1\xA3";
// "导入失败，历史记录没有改变："
inline constexpr std::string_view kImportRefused =
    "\xB5\xBC\xC8\xEB\xCA\xA7\xB0\xDC\xA3\xAC\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xC3\xBB\xD3\xD0\xB8"
    "\xC4\xB1\xE4\xA3\xBA";
// "导入失败，无法读取文件："
inline constexpr std::string_view kFileNotRead =
    "\xB5\xBC\xC8\xEB\xCA\xA7\xB0\xDC\xA3\xAC\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xA3"
    "\xBA";
// "导入失败，历史记录没有改变。请检查程序目录是否可写、磁盘是否已满："
inline constexpr std::string_view kImportNotWritten =
    "\xB5\xBC\xC8\xEB\xCA\xA7\xB0\xDC\xA3\xAC\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xC3\xBB\xD3\xD0\xB8"
    "\xC4\xB1\xE4\xA1\xA3\xC7\xEB\xBC\xEC\xB2\xE9\xB3\xCC\xD0\xF2\xC4\xBF\xC2\xBC\xCA\xC7\xB7\xF1"
    "\xBF\xC9\xD0\xB4\xA1\xA2\xB4\xC5\xC5\xCC\xCA\xC7\xB7\xF1\xD2\xD1\xC2\xFA\xA3\xBA";

// A file name: the system's UTF-8.
constexpr std::string_view kProposedName = "历史记录";
// ExportPathOf matches these extensions without regard to case.
constexpr std::string_view kCsvExtension = ".csv";
constexpr std::string_view kJsonExtension = ".json";

// A path as a message shows it: a character GBK lacks shows as "?".
text::Text PathText(const std::filesystem::path& path) {
    return text::Utf8ToGbk(path.string());
}

// Buttons keep the Message default; only ReplaceFileQuestion sets them.
platform::Message Tell(text::Text text, platform::MessageIcon icon) {
    platform::Message message;
    message.text = std::move(text);
    message.icon = icon;
    return message;
}

bool EndsWithIgnoringCase(const std::string& name, std::string_view ending) {
    // The size check comes first, so a name shorter than the ending never reaches the subtraction
    // and substr.
    return name.size() >= ending.size() &&
           text::EqualsIgnoreCase(std::string_view(name).substr(name.size() - ending.size()),
                                  ending);
}

}  // namespace

platform::FileDialogRequest ExportDialogRequest(const std::filesystem::path& folder) {
    // The filter order matters, because ExportFormatOf takes index 1 as JSON. The proposed file
    // sits in folder with the CSV extension, matching the first filter.
    return {platform::FileDialogMode::Save,
            text::Text(kExportTitle),
            {text::Text(kCsvFilter), text::Text(kJsonFilter)},
            folder / (std::string(kProposedName) + std::string(kCsvExtension))};
}

platform::FileDialogRequest ImportDialogRequest(const std::filesystem::path& folder) {
    // The open dialog starts in folder itself, with no proposed name.
    return {platform::FileDialogMode::Open,
            text::Text(kImportTitle),
            {text::Text(kHistoryFilesFilter), text::Text(kCsvFilter), text::Text(kJsonFilter),
             text::Text(kAllFilesFilter)},
            folder};
}

HistoryFormat ExportFormatOf(const platform::FileDialogAnswer& answer) {
    // Any index other than 1 gives CSV.
    return answer.filter == 1 ? HistoryFormat::Json : HistoryFormat::Csv;
}

std::filesystem::path ExportPathOf(const platform::FileDialogAnswer& answer) {
    // With the JSON filter, a.JSON is kept as it is, a.csv becomes a.json and a.txt becomes
    // a.txt.json; only the other form's extension is replaced.
    const bool json = ExportFormatOf(answer) == HistoryFormat::Json;
    const std::string_view wanted = json ? kJsonExtension : kCsvExtension;
    const std::string_view other = json ? kCsvExtension : kJsonExtension;
    // Only the file name is examined; joining with parent_path keeps the folder part.
    std::string name = answer.path.filename().string();
    if (EndsWithIgnoringCase(name, wanted)) {
        return answer.path;
    }
    if (EndsWithIgnoringCase(name, other)) {
        name.resize(name.size() - other.size());
    }
    return answer.path.parent_path() / (name + std::string(wanted));
}

std::vector<HistoryRecord> RecordsToExport(const std::vector<HistoryRecord>& records,
                                           const std::vector<text::Text>& tickedNumbers) {
    // Nothing ticked means everything is exported.
    if (tickedNumbers.empty()) {
        return records;
    }
    std::vector<HistoryRecord> ticked;
    // The result keeps the order of records, not of the ticks. Every record whose number is ticked
    // is kept, including records that share a number.
    std::copy_if(records.begin(), records.end(), std::back_inserter(ticked),
                 [&](const HistoryRecord& r) {
                     return std::find(tickedNumbers.begin(), tickedNumbers.end(), r.number) !=
                            tickedNumbers.end();
                 });
    return ticked;
}

platform::Message ExportedMessage(std::size_t count, const std::filesystem::path& file) {
    // The count and the path go on separate lines.
    return Tell(text::Text(kExportedBefore) + std::to_string(count) + text::Text(kExportedAfter) +
                    "\n" + PathText(file),
                platform::MessageIcon::Information);
}

platform::Message ExportNotWrittenMessage(const std::filesystem::path& file,
                                          const std::string& reason) {
    // reason arrives as UTF-8 and is converted for the GBK message.
    return Tell(
        text::Text(kExportNotWritten) + "\n" + PathText(file) + "\n" + text::Utf8ToGbk(reason),
        platform::MessageIcon::Warning);
}

platform::Message ExportNotReadMessage() {
    return Tell(text::Text(kExportNotRead), platform::MessageIcon::Warning);
}

platform::Message ReplaceFileQuestion(const std::filesystem::path& file) {
    platform::Message message =
        Tell(text::Text(kReplaceQuestion) + "\n" + PathText(file), platform::MessageIcon::Question);
    // A Yes/No question, unlike every other message here.
    message.buttons = platform::MessageButtons::YesNo;
    return message;
}

platform::Message ImportedMessage(const ImportCounts& counts) {
    // The counts appear in the order added, updated, kept.
    return Tell(text::Text(kImportedBefore) + std::to_string(counts.added) +
                    text::Text(kImportedUpdated) + std::to_string(counts.updated) +
                    text::Text(kImportedKept) + std::to_string(counts.kept) +
                    text::Text(kImportedAfter),
                platform::MessageIcon::Information);
}

platform::Message ImportRefusedMessage(const ImportFailure& failure) {
    // ImportFailureText puts the failure's line, when it has one, in front of the reason.
    return Tell(text::Text(kImportRefused) + "\n" + ImportFailureText(failure),
                platform::MessageIcon::Warning);
}

platform::Message FileNotReadMessage(const std::filesystem::path& file) {
    return Tell(text::Text(kFileNotRead) + "\n" + PathText(file), platform::MessageIcon::Warning);
}

platform::Message ImportNotWrittenMessage(const std::filesystem::path& folder) {
    // Shows the folder path rather than the path of the imported file.
    return Tell(text::Text(kImportNotWritten) + "\n" + PathText(folder),
                platform::MessageIcon::Warning);
}

}  // namespace tamsel::history
