#pragma once
#include <string>
#include <string_view>

namespace quillfen::shell::ShellQuote {

// One word that zsh, bash and sh read back as exactly the text: single quotes, with
// each ' written '\''.
std::string quote(std::string_view text);

} // namespace quillfen::shell::ShellQuote
