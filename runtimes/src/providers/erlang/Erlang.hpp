#pragma once
#include <string>
#include <string_view>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::erlang {

const Provider& provider();

const attest::SignerPolicy& signerPolicy();

// "text" with a backslash before each '"', '$', '\' and '`'.
std::string shellQuote(std::string_view text);

// A launcher text with its ROOTDIR lines naming quoted instead; none when no line changed.
std::optional<std::string> rewriteRootdir(std::string_view script, std::string_view quoted);

} // namespace quillfen::runtimes::providers::erlang
