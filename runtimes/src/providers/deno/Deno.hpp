#pragma once
#include <string>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::deno {

inline constexpr std::string_view kTeam = "2H4KBF436B";

const Provider& provider();

// The "cli" names of the versions document; throws the reader's errors.
std::vector<std::string> readIndex(std::string_view text);
std::string archiveName(uint32_t target);

} // namespace quillfen::runtimes::providers::deno
