/*
 * Checks a download's SHA-256 digest against the publisher's own list. verifyPublished fetches the
 * list, findInList picks the file's line and normalises its digest through parseSha256, and
 * compareSha256 returns the proof or throws. A missing list, an unlisted file, a malformed digest
 * and a different digest all throw, so a returned proof means the digests were equal.
 */
#include "runtimes/src/Checksums.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::checksums {


std::string parseSha256(std::string_view text) {
    std::string value(platform::trimmedWhiteSpace(text));
    // Folding to lower case matters because compareSha256 compares plain text; the actual digest
    // must be lower case too.
    for (auto& c : value) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    bool ok = value.size() == 64;
    for (char c : value) {
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    if (!ok) {
        throw Error::message("the published checksum is not a SHA-256: " + value);
    }
    return value;
}

std::string findInList(std::string_view list, std::string_view name) {
    size_t start = 0;
    // After a final newline start equals list.size(), and substr gives an empty line with no
    // words.
    while (start <= list.size()) {
        size_t nl = list.find('\n', start);
        std::string_view line = list.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        auto words = platform::whiteSpaceWords(line);
        if (words.size() >= 2) {
            std::string_view file = words[1];
            // sha256sum marks binary mode with '*', so "*a.zip" matches a.zip.
            while (file.starts_with('*')) {
                file.remove_prefix(1);
            }
            if (file == name) {
                // The first line naming the file decides: a malformed digest there throws, and
                // later lines are not tried.
                return parseSha256(words[0]);
            }
        }
        if (nl == std::string_view::npos) {
            break;
        }
        start = nl + 1;
    }
    throw Error::message(fmt::format("{} is not listed in the published checksums", name));
}

VerificationProof compareSha256(std::string_view actual, std::string_view expected, std::string_view source) {
    if (actual != expected) {
        throw Error::message(fmt::format("the download does not match its checksum from {} (expected {}, got {})",
                                         source, expected, actual));
    }
    return fmt::format("sha256 {} matches {}", actual, source);
}

VerificationProof verifyPublished(const HttpClient& client, std::string_view subject, const Asset& asset,
                                   std::string_view suffix, std::string_view actual) {
    std::string url = asset.url + std::string(suffix);
    auto text = http::getText(client, url);
    if (!text) {
        throw Error::message(fmt::format("{} has no published checksum; refusing to install it", subject));
    }
    std::string expected = findInList(*text, asset.file_name);
    return compareSha256(actual, expected, asset.file_name + std::string(suffix));
}

} // namespace quillfen::runtimes::checksums
