#pragma once
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenSettings/ColorValues.hpp"

namespace quillfen::ui {

// {"red", "green", "blue", "alpha"}, all four numbers required when read.
nlohmann::json toJson(const settings::RGBA& color);
std::optional<settings::RGBA> rgbaFromJson(const nlohmann::json& value);

} // namespace quillfen::ui
