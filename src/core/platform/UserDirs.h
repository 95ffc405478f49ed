#pragma once
// The user's base folders of the XDG conventions: a variable such as XDG_STATE_HOME names the
// folder when it holds an absolute path; otherwise the folder lies at a fixed place under the
// home folder (~/.local/state). A relative or empty value is ignored, as the conventions ask.

#include <filesystem>
#include <string_view>

namespace tamsel::platform {

// `xdgValue` when it is an absolute path, else `home` / `underHome` when `home` is absolute,
// else empty. Either argument may be null.
std::filesystem::path UserBaseDirectory(const char* xdgValue, const char* home,
                                        std::string_view underHome);

}  // namespace tamsel::platform
