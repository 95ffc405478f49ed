#pragma once
// What the menu items 文件 → 导出历史记录… and 导入历史记录… ask and tell: their file dialogs,
// the format and the name of an exported file, the records an export writes, and the messages
// of both. The gui only shows them.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "core/history/store/HistoryMerge.h"
#include "core/history/transfer/HistoryFile.h"
#include "core/platform/FileDialogs.h"
#include "core/platform/MessageBoxes.h"

namespace tamsel::history {

// "导出历史记录"
inline constexpr std::string_view kExportTitle = "\xB5\xBC\xB3\xF6\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC";
// "导入历史记录"
inline constexpr std::string_view kImportTitle = "\xB5\xBC\xC8\xEB\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC";
// "CSV 文件 (*.csv)"
inline constexpr std::string_view kCsvFilter = "CSV \xCE\xC4\xBC\xFE (*.csv)";
// "JSON 文件 (*.json)"
inline constexpr std::string_view kJsonFilter = "JSON \xCE\xC4\xBC\xFE (*.json)";
// "历史记录文件 (*.csv *.json)"
inline constexpr std::string_view kHistoryFilesFilter =
    "\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE (*.csv *.json)";
// "所有文件 (*)"
inline constexpr std::string_view kAllFilesFilter = "\xCB\xF9\xD3\xD0\xCE\xC4\xBC\xFE (*)";

// The save dialog of an export: CSV (filter 0) or JSON (filter 1), proposing 历史记录.csv in
// `folder`.
platform::FileDialogRequest ExportDialogRequest(const std::filesystem::path& folder);
// The open dialog of an import: history files (*.csv *.json), CSV, JSON or any file.
platform::FileDialogRequest ImportDialogRequest(const std::filesystem::path& folder);

// The format the export dialog's filter chose.
HistoryFormat ExportFormatOf(const platform::FileDialogAnswer& answer);
// The file an export writes: the chosen name, ending in the chosen format's extension; a name
// that ends in the other format's extension has it replaced, any other gets it appended.
std::filesystem::path ExportPathOf(const platform::FileDialogAnswer& answer);

// What an export writes: every record, or when any entry is ticked, the records that hold a
// ticked number (in record order).
std::vector<HistoryRecord> RecordsToExport(const std::vector<HistoryRecord>& records,
                                           const std::vector<text::Text>& tickedNumbers);

// "已导出 3 条历史记录到：" and the file, information icon.
platform::Message ExportedMessage(std::size_t count, const std::filesystem::path& file);
// "导出失败，无法写入文件：", the file and the system's reason, warning icon.
platform::Message ExportNotWrittenMessage(const std::filesystem::path& file,
                                          const std::string& reason);
// "导出失败，历史记录无法读取。", warning icon.
platform::Message ExportNotReadMessage();
// "文件已存在，是否替换？" and the file, Yes and No: the export's own name for it exists.
platform::Message ReplaceFileQuestion(const std::filesystem::path& file);

// "导入完成：新增 n 条，更新 m 条，保留 k 条。", information icon.
platform::Message ImportedMessage(const ImportCounts& counts);
// "导入失败，历史记录没有改变：" and the line and reason, warning icon.
platform::Message ImportRefusedMessage(const ImportFailure& failure);
// "导入失败，无法读取文件：" and the file, warning icon.
platform::Message FileNotReadMessage(const std::filesystem::path& file);
// The store could not take the import: nothing of it was written. Warning icon.
platform::Message ImportNotWrittenMessage(const std::filesystem::path& folder);

}  // namespace tamsel::history
