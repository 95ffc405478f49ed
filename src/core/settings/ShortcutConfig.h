#pragma once
// The six shortcut captions, kept in Config.ini in the program's directory: section "常用查询",
// keys "Button1" ... "Button6", each value a company name (顺丰), without initial or hyphen.

#include <array>
#include <filesystem>

#include "core/settings/ProfileFile.h"
#include "core/text/GbkText.h"

namespace tamsel::settings {

inline constexpr std::size_t kShortcutCount = 6;
using ShortcutCaptions = std::array<text::Text, kShortcutCount>;

// "常用查询", the section of the shortcut captions.
inline constexpr std::string_view kShortcutSection = "\xB3\xA3\xD3\xC3\xB2\xE9\xD1\xAF";
// "Config.ini", the name of a new configuration file.
inline constexpr std::string_view kConfigFileName = "Config.ini";
// "恭喜,配置设置成功！", shown when the settings window has saved the captions.
inline constexpr std::string_view kShortcutsSavedMessage =
    "\xB9\xA7\xCF\xB2,\xC5\xE4\xD6\xC3\xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6\xA3\xA1";

// "配置保存失败，请检查程序目录是否可写！", shown instead when the captions could not be saved.
inline constexpr std::string_view kShortcutsNotSavedMessage =
    "\xC5\xE4\xD6\xC3\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xB3\xCC"
    "\xD0\xF2\xC4\xBF\xC2\xBC\xCA\xC7\xB7\xF1\xBF\xC9\xD0\xB4\xA3\xA1";

// "Button1" ... "Button6" for slot 1 ... 6.
text::Text ShortcutKey(std::size_t slot);

// The configuration file of `programDir`. The file is read and written under one name: an
// existing file whose name is Config.ini in any letter case (Config.ini first when several
// exist), else Config.ini.
std::filesystem::path ConfigFilePath(const std::filesystem::path& programDir);

// The six captions; a missing file, section or key gives an empty caption.
ShortcutCaptions LoadShortcutCaptions(const std::filesystem::path& programDir);

// Writes all six keys, in slot order, in one replacement of the file.
ProfileWriteResult SaveShortcutCaptions(const std::filesystem::path& programDir,
                                        const ShortcutCaptions& captions);

}  // namespace tamsel::settings
