// Spec files come from a folder the user may point anywhere: any bytes must read
// leniently, and whatever reads must write back and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "QuillfenCompletion/Spec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto spec = quillfen::completion::parseSpec(text)) {
        (void)spec->offersCompletions();
        auto again = quillfen::completion::parseSpec(quillfen::completion::encodeSpec(*spec));
        if (!again || !(*again == *spec)) {
            std::abort();
        }
    }
    return 0;
}
