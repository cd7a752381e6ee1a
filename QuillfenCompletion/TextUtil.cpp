/*
 * Splits text into pieces and joins, normalises and shortens paths as plain text. Nothing here
 * touches the file system, so symbolic links play no part in how ".." is resolved. The splitting
 * functions return views, so the text they were given must outlive the result.
 */
#include "QuillfenCompletion/TextUtil.hpp"

#include <algorithm>

namespace quillfen::completion::detail {

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::string_view line : platform::splitLines(text)) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::string_view> splitOn(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(separators, i);
        if (i == std::string_view::npos) {
            break;
        }
        // After the last piece find_first_of gives npos, which min turns into the end of the text.
        // ",a,,b" split at commas gives "a" and "b".
        std::size_t end = std::min(text.find_first_of(separators, i), text.size());
        out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string joinPath(std::string_view folder, std::string_view component) {
    std::string out(folder);
    // No slash is added after an empty folder, since that would turn a relative component into an
    // absolute path.
    if (out.empty()) {
        return std::string(component);
    }
    if (!out.ends_with('/')) {
        out.push_back('/');
    }
    out.append(component);
    return out;
}

std::string standardizePath(std::string_view path) {
    bool absolute = path.starts_with('/');
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty() || piece == ".") {
            // skip
        } else if (piece == "..") {
            // Removes the piece before it, so "/a/b/../c" gives "/a/c". With nothing to remove, an
            // absolute path drops the ".." and a relative one keeps it. The test on back() stops a
            // second ".." from cancelling a kept one, so "../.." stays whole.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(piece);
            }
        } else {
            parts.push_back(piece);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.push_back('/');
        }
        out.append(parts[i]);
    }
    return out;
}

std::string parentPath(std::string_view path) {
    // A trailing slash counts: "/a/b/" gives "/a/b", not "/a".
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return "";
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

bool hasControlOrSpace(std::string_view s) {
    for (char c : s) {
        // Where char is signed, bytes from 128 up are negative; without the cast they would pass
        // as below 33 and UTF-8 text would be reported.
        auto u = static_cast<unsigned char>(c);
        if (u < 33 || u == 127) {
            return true;
        }
    }
    return false;
}

} // namespace quillfen::completion::detail
