/*
 * A thin layer over the internal HTTP, base64, signature and unpacking code. A Client owns one
 * HttpClient, built from the caller's network settings, and both get and download go through it;
 * the free functions keep no state.
 */
#include "runtimes/Downloads.hpp"

#include "runtimes/src/Base64.hpp"
#include "runtimes/src/Crypto.hpp"
#include "runtimes/src/archive/Unpack.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::downloads {

Client::Client(Network network) {
    HttpClient::Options options;
    options.caFile = std::move(network.caFile);
    options.timing = network.timing;
    options.stop = std::move(network.stop);
    http_ = std::make_unique<HttpClient>(std::move(options));
}

// Defined here because destroying the held HttpClient needs its complete type.
Client::~Client() = default;

std::optional<std::string> Client::get(std::string_view url) const { return http::getBytes(*http_, url); }

void Client::download(std::string_view url, const std::filesystem::path& path, std::uint64_t cap) const {
    // The progress callback does nothing, as this interface reports no progress.
    http::downloadToFile(*http_, url, path, cap, [](std::uint64_t, bool, std::uint64_t) {});
}

bool base64Decode(std::string_view text, std::vector<std::uint8_t>& out) { return runtimes::base64Decode(text, out); }

std::string base64Encode(std::string_view bytes) { return runtimes::base64Encode(bytes); }

bool verifyEd25519(const std::array<std::uint8_t, 32>& key, std::string_view signature, std::string_view bytes) {
    std::vector<std::uint8_t> raw;
    // The signature arrives as base64 text and must decode to exactly 64 bytes; the signed bytes
    // are taken raw.
    if (!runtimes::base64Decode(signature, raw) || raw.size() != 64) {
        return false;
    }
    return crypto::ed25519Verify(key, raw, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void unpack(const std::filesystem::path& archive, ArchiveFormat format, const std::filesystem::path& dest,
            std::uint64_t cap) {
    archive::unpack(archive, format, dest, 0, cap);
}

} // namespace quillfen::runtimes::downloads
