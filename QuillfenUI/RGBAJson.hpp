#pragma once
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "color-values/ColorValues.hpp"

namespace quillfen::ui {

// {"red", "green", "blue", "alpha"}, all four numbers required when read.
nlohmann::json toJson(const color::RGBA& color);
std::optional<color::RGBA> rgbaFromJson(const nlohmann::json& value);

} // namespace quillfen::ui
