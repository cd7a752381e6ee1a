#pragma once
#include <string>
#include <string_view>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes {

class HttpClient;

namespace checksums {

// 64 lower-case hexadecimal digits, or "the published checksum is not a SHA-256: <text>".
std::string parseSha256(std::string_view text);
// The checksum of the first line of a sha256sum-style list that names the file.
std::string findInList(std::string_view list, std::string_view name);
// The proof "sha256 <actual> matches <source>", or the mismatch error.
VerificationProof compareSha256(std::string_view actual, std::string_view expected, std::string_view source);
// Checks the download against the list published at the asset's URL + suffix.
VerificationProof verifyPublished(const HttpClient& client, std::string_view subject, const Asset& asset,
                                   std::string_view suffix, std::string_view actual);

} // namespace checksums
} // namespace quillfen::runtimes
