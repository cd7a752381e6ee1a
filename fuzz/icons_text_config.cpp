// The Hyper and Tabby editors change one setting in files users write by hand: any text
// must come back with the new value readable and nothing outside the setting changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/TextConfig.hpp"

namespace icons = quillfen::icons;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (auto found = icons::HyperConfig::match("fontFamily", text)) {
        if (!(found->begin < found->contentBegin && found->contentBegin <= found->contentEnd &&
              found->contentEnd < found->end && found->end <= text.size())) {
            std::abort();
        }
        // Only the literal changes. (A later read may match an earlier key: a quote left
        // open there can now close on the new literal, as the pattern allows.)
        const std::string changed = icons::HyperConfig::setting("fontFamily", "Fira 'Code'", text);
        const std::string written = "'Fira \\'Code\\''";
        if (changed.compare(0, found->begin, text, 0, found->begin) != 0 ||
            changed.compare(found->begin, written.size(), written) != 0 ||
            changed.substr(found->begin + written.size()) != text.substr(found->end) ||
            icons::HyperConfig::unescape(written.substr(1, written.size() - 2)) != "Fira 'Code'") {
            std::abort();
        }
    }

    try {
        const std::string changed = icons::TabbyConfig::setting("font", std::string("Fira Code"), text);
        if (icons::TabbyConfig::value("font", changed) != std::optional<std::string>("Fira Code")) {
            std::abort();
        }
    } catch (const icons::IconsError&) {
    }

    const auto families = icons::parseFontList(text);
    if (icons::parseFontList(icons::formatFontList(families)) != families) {
        std::abort();
    }
    return 0;
}
