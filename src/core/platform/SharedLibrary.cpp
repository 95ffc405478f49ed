#include "core/platform/SharedLibrary.h"

#include <dlfcn.h>

namespace tamsel::platform {

namespace {

std::string LoaderError(const std::string& fallback) {
    const char* error = dlerror();
    return error != nullptr ? std::string(error) : fallback;
}

}  // namespace

SharedLibrary SharedLibrary::Open(const char* soname) {
    SharedLibrary library;
    // Never closed (see the header), so nothing of it needs to be undone at the end. Functions
    // are bound on first call, as the loader binds a linked library's: binding all of a large
    // library and its dependencies at once would cost more than it loads.
    library.handle_ = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        library.problem_ = LoaderError(std::string("cannot open ") + soname);
    }
    return library;
}

void* SharedLibrary::Function(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    dlerror();  // a null address can be a found symbol: only a new error tells
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        problem_ = LoaderError(std::string("no function ") + name);
    }
    return address;
}

}  // namespace tamsel::platform
