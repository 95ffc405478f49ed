#pragma once
// Where the data of each checked archive entry goes: nowhere (a read-through check), or files
// under a fresh staging folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "updater/UpdateArchive.h"

namespace tamsel::updater {

class EntryWriter {
  public:
    virtual ~EntryWriter() = default;
    virtual bool Folder(const ArchiveEntry& entry) = 0;
    virtual bool Begin(const ArchiveEntry& entry) = 0;
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual bool End() = 0;
    std::string error;  // the step and the system's words, after a false
};

class DiscardWriter final : public EntryWriter {
  public:
    bool Folder(const ArchiveEntry&) override { return true; }
    bool Begin(const ArchiveEntry&) override { return true; }
    bool Write(const char*, std::size_t) override { return true; }
    bool End() override { return true; }
};

// Files under `root`: never through an existing name, never through a link; each file synced
// when it ends.
class FolderWriter final : public EntryWriter {
  public:
    explicit FolderWriter(std::filesystem::path root) : root_(std::move(root)) {}
    ~FolderWriter() override;
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    bool Folder(const ArchiveEntry& entry) override;
    bool Begin(const ArchiveEntry& entry) override;
    bool Write(const char* data, std::size_t size) override;
    bool End() override;

  private:
    bool MakeFolders(const std::filesystem::path& folder);
    bool Fail(const std::string& what);

    std::filesystem::path root_;
    int fd_ = -1;
    std::uint32_t mode_ = 0644;
};

}  // namespace tamsel::updater
