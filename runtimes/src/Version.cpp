#include "runtimes/src/Version.hpp"

#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Utf8.hpp"

namespace quillfen::runtimes::version {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* nameProblem(std::string_view v) {
    if (v.empty() || v.size() > 64) {
        return "empty or longer than 64 characters";
    }
    for (char c : v) {
        if (!isDigit(c) && !isLetter(c) && c != '.' && c != '_' && c != '+' && c != '-') {
            return "only letters, digits and . _ + - are allowed";
        }
    }
    if (v.front() == '-' || v.front() == '.' || v.find("..") != std::string_view::npos) {
        return "";
    }
    return nullptr;
}

int compareBytes(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

void validate_name(std::string_view text) {
    const char* problem = nameProblem(text);
    if (problem == nullptr) {
        return;
    }
    if (*problem == '\0') {
        throw Error::message(fmt::format("invalid version {}", utf8::clip(text)));
    }
    throw Error::message(fmt::format("invalid version {}: {}", utf8::clip(text), problem));
}

bool is_valid_name(std::string_view text) { return nameProblem(text) == nullptr; }

std::vector<VersionPart> parse(std::string_view text) {
    std::vector<VersionPart> parts;
    size_t i = 0;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            size_t start = i;
            while (i < text.size() && isDigit(text[i])) {
                ++i;
            }
            size_t firstNonZero = start;
            while (firstNonZero < i && text[firstNonZero] == '0') {
                ++firstNonZero;
            }
            parts.push_back({VersionPart::Kind::Number, text.substr(firstNonZero, i - firstNonZero)});
        } else if (isLetter(text[i])) {
            size_t start = i;
            while (i < text.size() && isLetter(text[i])) {
                ++i;
            }
            parts.push_back({VersionPart::Kind::Letters, text.substr(start, i - start)});
        } else {
            ++i;
        }
    }
    return parts;
}

int compare(std::string_view a, std::string_view b) {
    auto pa = parse(a);
    auto pb = parse(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        if (i < pa.size() && i < pb.size()) {
            const auto& x = pa[i];
            const auto& y = pb[i];
            int c = 0;
            if (x.kind == VersionPart::Kind::Number && y.kind == VersionPart::Kind::Number) {
                c = x.text.size() < y.text.size() ? -1 : x.text.size() > y.text.size() ? 1 : compareBytes(x.text, y.text);
            } else if (x.kind == VersionPart::Kind::Letters && y.kind == VersionPart::Kind::Letters) {
                c = compareBytes(x.text, y.text);
            } else {
                c = x.kind == VersionPart::Kind::Letters ? -1 : 1;
            }
            if (c != 0) {
                return c;
            }
        } else if (i < pa.size()) {
            return pa[i].kind == VersionPart::Kind::Letters ? -1 : 1;
        } else {
            return pb[i].kind == VersionPart::Kind::Letters ? 1 : -1;
        }
    }
    return compareBytes(a, b);
}

bool is_prerelease(std::string_view text) {
    for (char c : text) {
        if (isLetter(c)) {
            return true;
        }
    }
    return false;
}

bool prefix_matches(std::string_view request, std::string_view version) {
    if (request == version) {
        return true;
    }
    if (version.size() <= request.size() || version.substr(0, request.size()) != request) {
        return false;
    }
    char next = version[request.size()];
    if (next != '.' && next != '-' && next != '+') {
        return false;
    }
    return is_prerelease(request) || !is_prerelease(version);
}

bool matches(std::string_view request, std::string_view version) {
    if (request == "latest") {
        return !is_prerelease(version);
    }
    return prefix_matches(request, version);
}

const Release* pick_release(std::string_view request, std::span<const Release> releases) {
    for (auto it = releases.rbegin(); it != releases.rend(); ++it) {
        for (const auto& alias : it->aliases) {
            if (alias == request) {
                return &*it;
            }
        }
    }
    const std::string* kept = nullptr;
    for (const auto& release : releases) {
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
