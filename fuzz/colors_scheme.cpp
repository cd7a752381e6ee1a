// Scheme documents come from the user's folder: any bytes either read as a scheme that
// writes back to the same scheme, or fail with a message; never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenColors/NativeColors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillfen::colors;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ColorScheme scheme = ColorScheme::fromData(text);
        if (!(ColorScheme::fromData(scheme.jsonData()) == scheme)) {
            std::abort();
        }
    } catch (const ColorError&) {
    }
    // The same bytes as a terminal's configuration: finding the place to edit never fails
    // but with a message, and a place found lies inside the text.
    if (auto statement = NativeColors::returnStatement(text); statement && statement->position > text.size()) {
        std::abort();
    }
    try {
        if (auto import = NativeColors::alacrittyImport(text, "/config.toml", "/colors.toml");
            import.place && *import.place > text.size()) {
            std::abort();
        }
    } catch (const ColorError&) {
    }
    return 0;
}
