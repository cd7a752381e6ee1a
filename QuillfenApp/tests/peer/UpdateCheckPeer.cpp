// One update check as the shipped app makes it: the feed, key and authorities from the
// bundle's Info.plist, nothing from the test. Prints what it found; the tests run it in a
// mount namespace of their own to give it a system store they made.
#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    using namespace quillfen::app;
    if (argc != 3) {
        std::fprintf(stderr, "usage: update_check_peer BUNDLE APP_VERSION\n");
        return 2;
    }
    const auto config = UpdateConfig::ofBundle(argv[1]);
    if (!config) {
        std::fprintf(stderr, "the bundle names no update feed\n");
        return 2;
    }
    try {
        const auto update = UpdateInstaller(*config, argv[1]).check(argv[2]);
        std::printf("%s\n", update ? ("update " + update->version).c_str() : "up to date");
    } catch (const std::exception& error) {
        std::printf("error %s\n", error.what());
    }
    return 0;
}
