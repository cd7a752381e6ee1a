// quillfen-runtimes with the fixture configuration: the test road's program.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Clock.hpp"
#include "runtimes/src/AddressCheckOptions.hpp"
#include "runtimes/src/Entry.hpp"
#include "runtimes/testbed/Fixtures.hpp"

// Loads the fixture configuration from the file an environment variable names, puts it in place,
// then runs the ordinary program on a steady clock. Without the variable it ends with status 2.
int main(int argc, char** argv) {
    const char* path = std::getenv("QUILLFEN_TESTBED_CONFIG");
    if (path == nullptr) {
        quillfen::runtimes::out::writeStderr("quillfen-runtimes-testbed: QUILLFEN_TESTBED_CONFIG is not set\n");
        return 2;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // This has to come before runMain, so that the whole run uses these settings.
    quillfen::runtimes::setConfig(quillfen::runtimes::testbed::fixtureConfig(text.str()));
    const quillfen::platform::SteadyClock clock{};
    return quillfen::runtimes::runMain(argc, argv, clock);
}
