#pragma once
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::gleam {

const Provider& provider();

// The release workflow for exactly this version's tag, on a GitHub-hosted runner.
attest::SignerPolicy signerPolicy(std::string_view version);

} // namespace quillfen::runtimes::providers::gleam
