/*
 * Opens a library with dlopen, keeps the handle and looks names up through it, turning loader
 * failures into Error.
 */
#include "runtimes/src/SharedLibrary.hpp"

#include <dlfcn.h>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // RTLD_NOW resolves undefined functions here, so a broken library fails now and not mid-call.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        throw Error::message("could not load " + soname_ + (why != nullptr ? std::string(": ") + why : std::string()));
    }
}

void* SharedLibrary::lookup(const char* name) const {
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) {
        throw Error::message(soname_ + " has no " + name);
    }
    return symbol;
}

} // namespace quillfen::runtimes
