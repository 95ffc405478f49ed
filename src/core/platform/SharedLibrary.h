#pragma once
// A shared library opened while the program runs rather than by the loader at its start, for a
// library the program needs only later. Once opened it stays open for the rest of the process:
// its functions may be in use on other threads until the very end.

#include <string>

namespace tamsel::platform {

class SharedLibrary {
  public:
    // Opens `soname` (looked up as the loader would, e.g. "libcurl.so.4").
    static SharedLibrary Open(const char* soname);

    bool loaded() const { return handle_ != nullptr; }
    // Why the library or a function could not be found (the loader's words); empty otherwise.
    const std::string& problem() const { return problem_; }

    // The address of the function `name`, or null (with the reason in problem()).
    void* Function(const char* name);

  private:
    void* handle_ = nullptr;
    std::string problem_;
};

}  // namespace tamsel::platform
