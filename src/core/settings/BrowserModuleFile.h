#pragma once
// The program's browser module: the embedded web panes and the browser engine they need, in a
// shared module of their own that the program loads once its window is shown. It lies beside
// the program (a build tree, a portable copy) or in lib/tamsel/ of an installed tree.

#include <filesystem>
#include <optional>

namespace tamsel::settings {

// The module's file name, as the build names it.
inline constexpr const char* kBrowserModuleName = "tamsel-browser.so";

// The module of the copy whose executable is in `programDir`: beside it, else in
// ../lib/tamsel/. Nothing when neither holds a regular file of that name.
std::optional<std::filesystem::path> BrowserModuleFile(const std::filesystem::path& programDir);

}  // namespace tamsel::settings
