/*
 * Checks version names and picks the release that a request means. pickRelease tries three steps
 * in order: the exact version, then an alias, then the highest version that matches the request,
 * with null when none fits. The pointer it returns points into the caller's span.
 */
#include "runtimes/src/Version.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/toml/ShownText.hpp"

namespace quillfen::runtimes::version {

void validateName(std::string_view text) {
    using Problem = platform::VersionNameProblem;
    switch (platform::versionNameProblem(text)) {
    case Problem::none: return;
    case Problem::length:
        throw Error::message(fmt::format("invalid version {}: empty or longer than 64 characters", utf8::clip(text)));
    case Problem::characters:
        throw Error::message(
            fmt::format("invalid version {}: only letters, digits and . _ + - are allowed", utf8::clip(text)));
    case Problem::shape: throw Error::message(fmt::format("invalid version {}", utf8::clip(text)));
    }
}

const Release* pickRelease(std::string_view request, std::span<const Release> releases) {
    // A release listed under exactly that version is the one asked for, whatever other
    // release carries the same text as an alias.
    for (const auto& release : releases) {
        if (release.version == request) {
            return &release;
        }
    }
    // The search runs from the end, so the last listed release wins when two carry the same alias.
    for (auto it = releases.rbegin(); it != releases.rend(); ++it) {
        for (const auto& alias : it->aliases) {
            if (alias == request) {
                return &*it;
            }
        }
    }
    const std::string* kept = nullptr;
    for (const auto& release : releases) {
        // Because of <=, a later release that compares equal replaces the one kept so far.
        if (matches(request, release.version) && (kept == nullptr || compare(*kept, release.version) <= 0)) {
            kept = &release.version;
        }
    }
    if (kept == nullptr) {
        return nullptr;
    }
    for (const auto& release : releases) {
        if (release.version == *kept) {
            return &release;
        }
    }
    return nullptr;
}

} // namespace quillfen::runtimes::version
