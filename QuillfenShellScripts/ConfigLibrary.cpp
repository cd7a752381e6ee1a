/*
 * Tells item names from file paths and brings each to a form that can be compared or shown. A name
 * may not hold a slash, so it stays a single path component when a caller adds ".json" to it. The
 * checks look only at the text, except that a relative path needs the current directory.
 */
#include "QuillfenShellScripts/ConfigLibrary.hpp"

#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;

namespace quillfen::shell::configlibrary {

namespace {

bool isLetterOrNumber(UChar32 c) {
    int32_t mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

} // namespace

bool isValidName(std::string_view name) {
    // Checking UTF-8 first means U8_NEXT below never meets a broken sequence, for which it would
    // give a negative code point.
    if (name.empty() || !platform::isValidUtf8(name)) {
        return false;
    }
    bool first = true;
    for (size_t i = 0; i < name.size();) {
        UChar32 c = 0;
        int32_t offset = static_cast<int32_t>(i);
        U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), offset, static_cast<int32_t>(name.size()), c);
        i = static_cast<size_t>(offset);
        // A combining mark belongs to the character before it (a letter such as e + U+0301).
        bool allowed = isLetterOrNumber(c) || c == '-' || c == '_' || c == '.' || (!first && isMark(c));
        if (!allowed) {
            return false;
        }
        first = false;
    }
    return true;
}

bool isPath(std::string_view reference) {
    return reference.find('/') != std::string_view::npos || reference.ends_with(".json");
}

std::string canonicalReference(std::string_view reference) {
    if (!isPath(reference)) {
        return std::string(reference);
    }
    fs::path path(reference);
    if (!path.is_absolute()) {
        std::error_code ec;
        // If the current directory can't be read, current_path gives an empty path and the
        // reference stays relative.
        path = fs::current_path(ec) / path;
    }
    std::string text = path.lexically_normal().native();
    // Normalising keeps a final slash, so "/a/b/" and "/a/b" would differ without this; the size
    // test spares the root "/".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string cutReference(std::string_view reference) { return platform::graphemePrefix(reference, 60); }

void removeFile(const fs::path& path) {
    // unlink removes a symbolic link itself and leaves its target alone.
    if (::unlink(path.c_str()) != 0) {
        platform::throwSystemError("remove", path.string());
    }
}

} // namespace quillfen::shell::configlibrary
