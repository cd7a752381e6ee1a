#pragma once
#include <optional>
#include <string_view>

// What the runtimes installer and the app's runtimes pane both know of this platform.
namespace quillfen::platform {

// Why a tool cannot be installed on Linux: its publisher offers no Linux build with the
// proofs every other download here carries (a published checksum and the publisher's
// signature or attestation). None when a Linux build can be installed.
constexpr std::optional<std::string_view> noLinuxBuild(std::string_view tool) {
    // Precompiled Ruby is published for Apple silicon only.
    if (tool == "ruby") {
        return "quillfen/ruby publishes no Linux build of Ruby that Quillfen can verify";
    }
    // erlef/otp_builds builds for macOS only; Erlang/OTP itself publishes source.
    if (tool == "erlang") {
        return "erlef/otp_builds publishes no Linux build of Erlang/OTP that Quillfen can verify";
    }
    // Elixir's zips run anywhere, but only on an Erlang that this installer put in place.
    if (tool == "elixir") {
        return "Elixir runs on Erlang, and erlef/otp_builds publishes no Linux build of Erlang/OTP that Quillfen "
               "can verify";
    }
    return std::nullopt;
}

} // namespace quillfen::platform
