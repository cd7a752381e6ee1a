// The tab-title design file may be edited by hand: decoding any bytes either fails
// cleanly or gives a normalised design whose compiled file has one line per shown part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "QuillfenShellScripts/TabTitleDesign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillfen::shell::TabTitleDesign;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        TabTitleDesign design = TabTitleDesign::decode(bytes);
        if (TabTitleDesign::fromJson(design.toJson()) != design) {
            std::abort();
        }
        design.isOn = true;
        if (auto text = design.compiledText()) {
            size_t lines = 0;
            for (char c : *text) {
                lines += c == '\n';
            }
            if (lines != 2 + design.shownParts().size()) {
                std::abort();
            }
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
