#include "platform/Strings.hpp"

namespace quillfen::platform {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text, bool dropCarriageReturn) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (dropCarriageReturn && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        out.push_back(line);
        if (nl == std::string_view::npos) {
            return out;
        }
        start = nl + 1;
    }
}

std::vector<std::string_view> fileLines(std::string_view text) {
    auto out = splitLines(text, true);
    if (text.empty() || text.back() == '\n') {
        out.pop_back();
    }
    return out;
}

std::vector<std::string_view> splitAtLineBreaks(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    size_t i = 0;
    auto cut = [&](size_t next) {
        out.push_back(text.substr(start, i - start));
        start = next;
        i = next;
    };
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (c == '\n' || c == '\v' || c == '\f') {
            cut(i + 1);
        } else if (c == '\r') {
            cut(at(1) == '\n' ? i + 2 : i + 1);
        } else if (c == 0xC2 && at(1) == 0x85) {
            cut(i + 2);
        } else if (c == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) {
            cut(i + 3);
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        out.push_back(text.substr(start));
    }
    return out;
}

} // namespace quillfen::platform
