#include "QuillfenApp/KitModel/Choice.hpp"

namespace quillfen::kit {

SectionBreak sectionBreak(const std::optional<std::string>* previous, const std::optional<std::string>& section) {
    const bool differs = previous && *previous != section;
    return {
        .separator = differs,
        .header = section.has_value() && (!previous || differs),
    };
}

} // namespace quillfen::kit
