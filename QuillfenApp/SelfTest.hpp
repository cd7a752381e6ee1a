#pragma once
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserPaths.hpp"

namespace quillfen::app {

// "Quillfen --selftest": twelve checks that a built bundle is complete and consistent,
// one line each on standard output, then the verdict; the exit status says whether all
// passed. Runs before any window, bus or service of the app exists.
class SelfTest {
public:
    // What a check throws; the reason is printed after the check's name.
    struct Failure : std::exception {
        explicit Failure(std::string why) : reason(std::move(why)) {}
        const char* what() const noexcept override { return reason.c_str(); }
        std::string reason;
    };

    // Returns the detail printed in parentheses after the name, or throws.
    using Check = std::function<std::optional<std::string>()>;
    struct Entry {
        std::string name;
        Check check;
    };

    struct Options {
        // The bundle's Contents folder.
        std::filesystem::path contents;
        platform::UserPaths paths;
        // How long the runtimes installer may take to say its version.
        std::chrono::milliseconds runtimesWait = std::chrono::seconds(10);
    };

    // The product's web domain: the only host the update feed may be on.
    static constexpr const char* webDomain = "quillfen.dev";

    // The twelve checks of the bundle, in the order they run.
    static std::vector<Entry> checks(const Options& options);
    // Runs every entry, prints its line and the verdict; the exit status.
    static int runChecks(const std::vector<Entry>& entries, std::ostream& out);
    // The checks of the bundle this program runs from, on standard output.
    static int run();
};

} // namespace quillfen::app
