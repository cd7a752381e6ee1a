#pragma once
#include <span>
#include <string_view>

#include "runtimes/catalogue/ToolTable.hpp"

// The catalogue: one record per tool, all that is known of a tool apart from its
// provider: the built-in table and the tools the configuration adds. The providers, the
// registry and the commands read it and it reads none of them, so what reads only the
// records links none of the download and verification code.
namespace quillfen::runtimes::catalogue {

// The built-in fifteen in table order, then the tools the configuration adds.
std::span<const ToolInfo> toolTable();
// Exact canonical name only.
const ToolInfo* toolInfo(std::string_view name);
// A provider's own record, by its exact name.
const ToolInfo& record(std::string_view name);
// Maps an alias to its canonical name; other words unchanged.
std::string_view canonical_name(std::string_view word);

} // namespace quillfen::runtimes::catalogue
