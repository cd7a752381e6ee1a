#pragma once
#include <span>
#include <string_view>

#include "runtimes/src/Provider.hpp"

// The catalogue of tools and the provider of each.
namespace quillfen::runtimes::providers {

// The fifteen records in table order.
std::span<const ToolInfo> tool_table();
// Exact canonical name only.
const ToolInfo* tool_info(std::string_view name);
// A canonical name or an alias; throws "unknown tool <word> (known: ...)".
const Provider& provider_for(std::string_view word);
// Maps an alias to its canonical name; other words unchanged.
std::string_view canonical_name(std::string_view word);

} // namespace quillfen::runtimes::providers
