// The concurrent-edit test's writer: `<kind> <file> <prefix>` sets <prefix>1 … <prefix>200
// to 1 … 200 through the installer's own entry, once per set, in one process, so that
// hundreds of sets do not pay as many starts of a sanitizer build.
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "runtimes/src/Entry.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string kind = argv[1], path = argv[2], prefix = argv[3];
    const quillfen::platform::SteadyClock clock{};
    for (int i = 1; i <= 200; ++i) {
        std::vector<std::string> args{"quillfen-runtimes", kind, "set", path, prefix + std::to_string(i), std::to_string(i)};
        std::vector<char*> arguments;
        for (auto& a : args) {
            arguments.push_back(a.data());
        }
        arguments.push_back(nullptr);
        if (const int status = quillfen::runtimes::runMain(static_cast<int>(args.size()), arguments.data(), clock); status != 0) {
            return status;
        }
    }
    return 0;
}
