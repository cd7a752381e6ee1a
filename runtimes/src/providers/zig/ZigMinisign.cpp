#include "runtimes/src/providers/zig/ZigMinisign.hpp"

#include <fmt/format.h>
#include <optional>

#include "runtimes/src/Out.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/minisign/Minisign.hpp"
#include "runtimes/src/providers/FileChunks.hpp"

namespace quillfen::runtimes::providers::zig {
namespace {

bool namesFile(std::string_view comment, std::string_view expected) {
    while (true) {
        size_t tab = comment.find('\t');
        if (comment.substr(0, tab) == expected) {
            return true;
        }
        if (tab == std::string_view::npos) {
            return false;
        }
        comment.remove_prefix(tab + 1);
    }
}

} // namespace

Error minisignError(std::string_view message, Error cause) {
    return errors::withContext(std::move(cause), std::string(message));
}

std::string verifyMinisign(std::string_view pinnedKey, std::string_view signatureText,
                            std::string_view file_name, const std::filesystem::path& download) {
    minisign::PublicKey key;
    try {
        key = minisign::decodePublicKey(pinnedKey);
    } catch (Error& e) {
        throw minisignError("reading the pinned minisign key", std::move(e));
    }
    minisign::Signature signature;
    try {
        signature = minisign::decodeSignature(signatureText);
    } catch (Error& e) {
        throw minisignError("reading the minisign signature", std::move(e));
    }
    const std::string expected = fmt::format("file:{}", file_name);
    if (!namesFile(signature.trustedComment, expected)) {
        throw Error::message(fmt::format("the minisign signature is for another file (trusted comment {}, expected {})",
                                         runtimes::quoted(signature.trustedComment), expected));
    }
    std::optional<minisign::Verifier> verifier;
    try {
        verifier.emplace(key, signature);
    } catch (Error& e) {
        throw minisignError("the minisign signature is not from Zig's key or not prehashed", std::move(e));
    }
    feedFile(download, [&](std::span<const uint8_t> piece) { verifier->update(piece); },
              "opening " + platform::repairUtf8(download.string()));
    try {
        verifier->finish();
    } catch (Error& e) {
        throw minisignError("the download does not match its minisign signature", std::move(e));
    }
    return fmt::format("minisign signature {}.minisig verifies with Zig's key ({})", file_name,
                       signature.trustedComment);
}

} // namespace quillfen::runtimes::providers::zig
