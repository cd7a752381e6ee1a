/*
 * Writes a colour as a JSON object and reads one back; reading gathers the four numbers first, so
 * a value that is no object or lacks one of them gives nothing.
 */
#include "QuillfenUI/RGBAJson.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::ui {

nlohmann::json toJson(const color::RGBA& color) {
    return {{"red", color.red}, {"green", color.green}, {"blue", color.blue}, {"alpha", color.alpha}};
}

std::optional<color::RGBA> rgbaFromJson(const nlohmann::json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    double parts[4];
    const char* keys[4] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
        auto it = value.find(keys[i]);
        // JSON integers pass as numbers too: 1 becomes 1.0.
        if (it == value.end() || !it->is_number()) {
            return std::nullopt;
        }
        parts[i] = it->get<double>();
    }
    return color::RGBA{parts[0], parts[1], parts[2], parts[3]};
}

} // namespace quillfen::ui
