#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::settings {

// What the tool asks the running app; the raw value is the case name.
enum class AppRequest { openAtLogin, enableOpenAtLogin, disableOpenAtLogin, accessibility };

std::string rawValue(AppRequest request);
// Exactly one of the four raw values, else none.
std::optional<AppRequest> appRequestFromRaw(std::string_view text);

} // namespace quillfen::settings
