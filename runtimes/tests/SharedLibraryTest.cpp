// Libraries opened at their first use: a present library gives its functions, and a
// missing library or function is an error that names it.
#include <gtest/gtest.h>

#include <cstring>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/SharedLibrary.hpp"

using namespace quillfen::runtimes;

TEST(SharedLibrary, BindsAFunctionOfAnOpenedLibrary) {
    SharedLibrary libc("libc.so.6");
    decltype(&::strlen) length = nullptr;
    libc.bind(length, "strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("quillfen"), 8u);
}

TEST(SharedLibrary, MissingLibraryOrFunctionIsAnErrorNamingIt) {
    struct Case {
        const char* library;
        const char* function;
        const char* named;
    };
    for (const Case& c : {Case{"libquillfen-absent.so.7", nullptr, "libquillfen-absent.so.7"},
                          Case{"libc.so.6", "quillfen_no_such_function", "quillfen_no_such_function"}}) {
        try {
            SharedLibrary library(c.library);
            void (*function)() = nullptr;
            library.bind(function, c.function);
            ADD_FAILURE() << c.named << " was found";
        } catch (const Error& e) {
            EXPECT_NE(e.longText().find(c.named), std::string::npos) << e.longText();
        }
    }
}
