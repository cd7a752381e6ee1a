// The program starts without the network and archive libraries: the commands a shell
// runs at every prompt never use them, and their dependency chains are long. The dynamic
// loader lists what it maps at start when asked to trace.
#include <gtest/gtest.h>

#include "runtimes/tests/e2e/Program.hpp"

using namespace quillfen::runtimes::testkit;

TEST(Startup, MapsNoNetworkOrArchiveLibraryAtStart) {
    for (const auto& path : {programPath(), testbedPath()}) {
        Child child({path, "current"}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
        Outcome outcome = child.finish();
        ASSERT_NE(outcome.out.find("libc.so.6"), std::string::npos) << path << ": " << outcome.out;
        for (const char* library : {"libcurl", "libarchive", "libssl", "libgnutls"}) {
            EXPECT_EQ(outcome.out.find(library), std::string::npos) << path << " maps " << library << ":\n" << outcome.out;
        }
    }
}
