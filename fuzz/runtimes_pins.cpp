// Pin texts on arbitrary bytes: reading a .tool-versions text and normalising requests
// never fail, and whatever they give is a valid version name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Version.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* tool : {"node", "xcode", "elixir", "ruby"}) {
        auto line = pins::findToolLine(tool, text);
        if (auto* v = std::get_if<std::string>(&line); v != nullptr && !version::isValidName(*v)) {
            std::abort();
        }
        auto request = pins::normalizeRequest(tool, text);
        if (request && !version::isValidName(*request)) {
            std::abort();
        }
    }
    version::compare(text.substr(0, size / 2), text.substr(size / 2));
    return 0;
}
