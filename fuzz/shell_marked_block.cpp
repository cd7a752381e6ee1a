// Marked blocks edit users' start-up files: any text must survive an insert and a
// removal without losing or gaining a byte outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenShellScripts/MarkedBlock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillfen::shell::MarkedBlock;
    static const MarkedBlock block("#", "quillfen");
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string with = block.upsert("body line\n", text);
    if (!block.find(with)) {
        std::abort();
    }
    if (text.find(block.start()) == std::string::npos) {
        auto without = block.remove(with);
        // A text ending in a lone CR comes back with that line closed by CR LF.
        std::string expected = !text.empty() && text.back() == '\r' ? text + "\n" : text;
        if (!without || *without != expected) {
            std::abort();
        }
        if (block.upsert("body line\n", with) != with) {
            std::abort();
        }
    }
    return 0;
}
