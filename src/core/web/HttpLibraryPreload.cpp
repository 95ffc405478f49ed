#include "core/web/HttpLibraryPreload.h"

#include "core/web/CurlLibrary.h"

namespace tamsel::web {

// A failure is not reported here: the first request reports it.
HttpLibraryPreload::HttpLibraryPreload() : thread_([] { (void)detail::LoadCurl(); }) {}

HttpLibraryPreload::~HttpLibraryPreload() {
    thread_.join();
}

}  // namespace tamsel::web
