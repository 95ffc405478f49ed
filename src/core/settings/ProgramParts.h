#pragma once
// The program's private parts, which lie beside the program (a build tree, a portable copy) or
// in lib/tamsel/ of an installed tree:
//
//   the browser module   the embedded web panes and the browser engine they need, in a shared
//                        module of their own that the program loads once its window is shown
//   the fetch helper     the program that fetches the start-up configuration, so that the
//                        program loads no libcurl before a request of its own

#include <filesystem>
#include <optional>

namespace tamsel::settings {

// The module's file name, as the build names it.
inline constexpr const char* kBrowserModuleName = "tamsel-browser.so";
// The helper's file name, as the build names it.
inline constexpr const char* kFetchHelperName = "tamsel-fetch";

// The part named `name` of the copy whose executable is in `programDir`: beside it, else in
// ../lib/tamsel/. Nothing when neither holds a regular file of that name.
std::optional<std::filesystem::path> ProgramPartFile(const std::filesystem::path& programDir,
                                                     const char* name);

inline std::optional<std::filesystem::path> BrowserModuleFile(
    const std::filesystem::path& programDir) {
    return ProgramPartFile(programDir, kBrowserModuleName);
}

inline std::optional<std::filesystem::path> FetchHelperFile(
    const std::filesystem::path& programDir) {
    return ProgramPartFile(programDir, kFetchHelperName);
}

}  // namespace tamsel::settings
