// The Python build's sysconfig data reader and the SHA256SUMS line reader on arbitrary
// bytes: each reads or throws the installer's error, and a dictionary that was read
// comes back unchanged from the text the rewrite writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "runtimes/src/providers/python/Sysconfig.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::providers::python;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view rest = text;
    while (nextBuildLine(rest, "20250101", "aarch64-apple-darwin")) {
    }
    const std::string file = std::string(kSysconfigHeader) + "build_time_vars = " + std::string(text);
    try {
        BuildTimeVars vars = parseBuildTimeVars(file);
        if (parseBuildTimeVars(rewriteBuildTimeVars(vars)) != vars) {
            std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
