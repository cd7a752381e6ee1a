#pragma once
#include <string>

namespace quillfen::runtimes {

// A system library opened at its first use rather than at start-up: the commands a shell
// runs at every prompt never need the network or archive libraries, and linking them
// would make every start map their whole dependency chains. Opened once and kept for the
// life of the process.
class SharedLibrary {
public:
    // Throws Error when the library cannot be opened.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The function named name, as the pointer type F; throws Error when it is missing.
    template <class F>
    void bind(F& slot, const char* name) const {
        slot = reinterpret_cast<F>(lookup(name));
    }

private:
    void* lookup(const char* name) const;

    std::string soname_;
    void* handle_ = nullptr;
};

} // namespace quillfen::runtimes
