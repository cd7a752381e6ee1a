#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runtimes/src/Provider.hpp"

// The client side of the Go checksum database: the lookup, the signed tree note, tiles
// of height 8, RFC 6962 inclusion proofs and Go's "h1:" directory hash.
namespace quillfen::runtimes::sumdb {

using Hash = std::array<uint8_t, 32>;

// The module path of Go's toolchain distributions.
inline constexpr std::string_view kToolchainModule = "golang.org/toolchain";

// Where the database answers and the key its tree notes are signed with.
struct Database {
    std::string base; // https://host[:port], no trailing slash
    std::string key;  // <name>+<hash>+<base64 of 1 and the Ed25519 key>
};

// Reads tiles of one signed tree, each tile fetched at most once.
struct TileReader {
    const HttpClient* http = nullptr;
    std::string base;
    uint64_t treeSize = 0;
    std::map<std::pair<uint64_t, uint64_t>, std::string> tiles;
};

Hash sha256Parts(std::span<const std::string_view> parts);
std::string tilePath(uint64_t level, uint64_t index, uint64_t width);
Hash subtreeHash(TileReader& reader, uint64_t start, uint64_t end);
Hash recordRoot(TileReader& reader, uint64_t start, uint64_t end, uint64_t record, const Hash& leaf);
std::string moduleHash(std::string_view record, std::string_view module, std::string_view version);

// The "h1:" hash of (name, SHA-256 in hex) pairs; the list is sorted here.
std::string directoryHash(std::vector<std::pair<std::string, std::string>> files);

// The "h1:" hash of a Go archive's files under prefix ("<module>@<version>"); throws
// the refusal of an entry that is not a plain file or folder under go/.
std::string archiveHash(const std::filesystem::path& archive, std::string_view prefix);

// Proves the Go archive holds what the database logs for the toolchain module version;
// the proof text or the refusal.
VerificationProof verifyGoArchive(const HttpClient& http, const std::filesystem::path& archive,
                                    std::string_view version, const Database& database);
// The same against the configured database.
VerificationProof verifyGoArchive(const HttpClient& http, const std::filesystem::path& archive,
                                    std::string_view version);

} // namespace quillfen::runtimes::sumdb
