#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The Apple developer session is a Cookie header text; these read and check it and build
// the header the archive download sends. The text is a credential: never shown.
namespace quillfen::runtimes::xcode {

// Throws the message naming what is wrong with a session text.
void validateSession(std::string_view text);

// Reads a Cookie header's "name=value" pairs from left to right.
struct CookieReader {
    std::string_view header;
    size_t position = 0;
};
std::optional<std::pair<std::string, std::string>> nextCookie(CookieReader& reader);

// The stored header's pairs, each replaced (and moved to the end) by the answer's
// Set-Cookie values in order; joined by "; ".
std::string downloadCookieHeader(std::string_view stored, const std::vector<std::string>& setCookies);

} // namespace quillfen::runtimes::xcode
