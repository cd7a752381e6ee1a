#pragma once
#include <string_view>

#include "runtimes/src/Provider.hpp"

// Which provider serves a tool; what a tool is, is the catalogue's (Catalogue.hpp).
namespace quillfen::runtimes::providers {

// A canonical name or an alias; throws "unknown tool <word> (known: ...)".
const Provider& providerFor(std::string_view word);

} // namespace quillfen::runtimes::providers
