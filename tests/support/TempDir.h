#pragma once
// A fresh temporary directory, removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace tamsel::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    static std::string ReadFile(const std::filesystem::path& file);
    static void WriteFile(const std::filesystem::path& file, std::string_view bytes);

  private:
    std::filesystem::path path_;
};

}  // namespace tamsel::test
