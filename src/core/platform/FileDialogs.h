#pragma once
// Choosing a file to open or to save, as core asks for it. The gui shows the desktop's file
// dialog; tests answer in advance. Texts are GBK; paths are the system's (UTF-8 bytes).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::platform {

enum class FileDialogMode {
    Open,  // an existing file
    Save,  // a file to write; the dialog asks before it names an existing one
};

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string title;
    // Each "caption (*.ext ...)"; the first is chosen at first.
    std::vector<std::string> filters;
    // The folder the dialog opens in, or the file it proposes (its folder and name).
    std::filesystem::path proposed;
};

struct FileDialogAnswer {
    std::filesystem::path path;
    std::size_t filter = 0;  // the index of the filter chosen when the file was
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // The file chosen, or nothing when the user cancelled.
    virtual std::optional<FileDialogAnswer> Ask(const FileDialogRequest& request) = 0;
};

}  // namespace tamsel::platform
