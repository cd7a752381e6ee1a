// The font record reader on arbitrary bytes: it returns a record or throws the
// installer's error, and a record it returns survives a write and a re-read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/fonts/FontRecords.hpp"

using namespace quillfen::runtimes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto record = fonts::parseInstalled(text);
        if (fonts::parseInstalled(fonts::serializeInstalled(record)) != record) {
            std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
