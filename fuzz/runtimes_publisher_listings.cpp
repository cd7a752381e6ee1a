// The publishers' listing readers (Node.js index.json, an Adoptium page, Julia's
// versions.json, Zig's download index) on arbitrary bytes, for each target: each returns
// releases or throws the installer's error, and a recorded release reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/providers/java/Java.hpp"
#include "runtimes/src/providers/julia/Julia.hpp"
#include "runtimes/src/providers/node/Node.hpp"
#include "runtimes/src/providers/zig/Zig.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (uint32_t target = 0; target < 4; ++target) {
        try {
            node::releasesFromIndex(text, target);
        } catch (const Error&) {
        }
        try {
            for (const auto& release : java::releasesFromPage(text, target)) {
                java::recordedPackage(release);
            }
        } catch (const Error&) {
        }
        try {
            for (const auto& release : julia::releasesFromListing(text, target)) {
                julia::recordedArchive(release, target);
            }
        } catch (const Error&) {
        }
        try {
            for (const auto& release : zig::releasesFromIndex(text, target)) {
                zig::recordedTarball(target, release);
            }
        } catch (const Error&) {
        }
    }
    return 0;
}
