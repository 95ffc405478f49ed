#pragma once
// Opens the HTTP library (libcurl and the libraries it brings) on a thread of its own, so that
// the first request does not wait for the loader while the program is still starting. The
// destructor waits for the thread: nothing is left loading while the process ends.

#include <thread>

namespace tamsel::web {

class HttpLibraryPreload {
  public:
    HttpLibraryPreload();
    ~HttpLibraryPreload();
    HttpLibraryPreload(const HttpLibraryPreload&) = delete;
    HttpLibraryPreload& operator=(const HttpLibraryPreload&) = delete;

  private:
    std::thread thread_;
};

}  // namespace tamsel::web
