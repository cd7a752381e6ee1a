/*
 * Checks a stored session text and merges it with Set-Cookie values into the Cookie header for the
 * download. validateSession is strict and throws at the first bad piece, while nextCookie and
 * downloadCookieHeader skip what they cannot use. The error messages do not quote the text,
 * because it is a credential.
 */
#include "runtimes/src/xcode/Cookies.hpp"

#include <algorithm>

#include "platform/Utf8.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::xcode {

namespace {

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_|~`").find(c) != std::string_view::npos;
}

// Spaces, control characters and bytes outside ASCII fail too, so a value from Set-Cookie cannot
// add a second pair to the joined header. '=' passes, since a value may contain it.
bool isCookieChar(char c) { return c >= '!' && c <= '~' && c != ';'; }

} // namespace

void validateSession(std::string_view text) {
    if (text.empty() || text.size() > 65536) {
        throw Error::message("the session is empty or longer than 64 KiB");
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
        throw Error::message("the session holds characters a Cookie header cannot");
    }
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further ';' the end is the text's size, and start then passes it and stops the
        // loop. "a=1; b=2" has 8 characters: the pieces are 0 to 3 and 4 to 8, then start is 9.
        size_t end = std::min(text.find(';', start), text.size());
        std::string_view piece = platform::trimmedWhiteSpace(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            throw Error::message("the session is not a Cookie header (name=value; \u2026)");
        }
        std::string_view name = piece.substr(0, eq);
        // The name is not trimmed before this test, so "a =1" is refused: a space is not a token
        // character.
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) {
            throw Error::message("the session is not a Cookie header (a cookie name is not a token)");
        }
    }
}

std::optional<std::pair<std::string, std::string>> nextCookie(CookieReader& reader) {
    while (reader.position <= reader.header.size()) {
        size_t end = std::min(reader.header.find(';', reader.position), reader.header.size());
        std::string_view piece =
            platform::trimmedWhiteSpace(reader.header.substr(reader.position, end - reader.position));
        // The position moves on before any skip below, so a bad piece cannot be read twice and the
        // next call starts after this one.
        reader.position = end + 1;
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = platform::trimmedWhiteSpace(piece.substr(0, eq));
        if (name.empty()) continue;
        return std::make_pair(std::string(name), std::string(platform::trimmedWhiteSpace(piece.substr(eq + 1))));
    }
    return std::nullopt;
}

std::string downloadCookieHeader(std::string_view stored, const std::vector<std::string>& setCookies) {
    std::vector<std::pair<std::string, std::string>> cookies;
    CookieReader reader{stored};
    while (auto pair = nextCookie(reader)) {
        cookies.push_back(std::move(*pair));
    }
    for (const auto& value : setCookies) {
        std::string_view first = platform::trimmedWhiteSpace(std::string_view(value).substr(0, value.find(';')));
        size_t eq = first.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = platform::trimmedWhiteSpace(first.substr(0, eq));
        std::string_view cookie = platform::trimmedWhiteSpace(first.substr(eq + 1));
        if (name.empty() || !std::all_of(name.begin(), name.end(), isCookieChar) ||
            !std::all_of(cookie.begin(), cookie.end(), isCookieChar)) {
            continue;
        }
        // Every older pair of that name goes, duplicates included. Stored "a=1; b=2" with the
        // answer "a=3; Path=/" gives "b=2; a=3".
        std::erase_if(cookies, [&](const auto& c) { return c.first == name; });
        cookies.emplace_back(std::string(name), std::string(cookie));
    }
    std::string out;
    for (const auto& [name, value] : cookies) {
        if (!out.empty()) out += "; ";
        out += name + "=" + value;
    }
    return out;
}

} // namespace quillfen::runtimes::xcode
