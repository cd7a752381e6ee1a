#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::elixir {

const Provider& provider();

attest::SignerPolicy signerPolicy(std::string_view version);

// Releases of the 1.18 line with the OTP majors they have zips for.
std::vector<Release> releasesFromGithub(std::span<const GhRelease> list);

// The installed Erlang Elixir runs on: the pinned one when installed, else the newest
// release, else the newest of all.
std::string erlangInstall(const std::filesystem::path& storeRoot, const std::optional<std::string>& pin);

std::string formatOtpList(const std::vector<uint32_t>& otp);

// The zip for the Erlang: the greatest OTP major not above the Erlang's.
uint32_t chooseOtp(std::string_view version, const std::vector<uint32_t>& otp, std::string_view erlang);

} // namespace quillfen::runtimes::providers::elixir
