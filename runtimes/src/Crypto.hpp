#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// One-shot primitives over OpenSSL for the checks that need no streaming.
namespace quillfen::runtimes::crypto {

// Owns an OpenSSL object and frees it with its own function.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

using Digest256 = std::array<uint8_t, 32>;

Digest256 sha256(std::span<const std::string_view> parts);
bool ed25519Verify(std::span<const uint8_t> publicKey, std::span<const uint8_t> signature,
                    std::span<const uint8_t> message);

} // namespace quillfen::runtimes::crypto
