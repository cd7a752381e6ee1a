#pragma once
// Small text and path helpers shared by the generators.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Strings.hpp"

namespace quillfen::completion::detail {

using platform::lowerAscii;
using platform::splitLines;
using platform::trimBlanks;
// The pieces between line feeds, empty ones dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text);
// The non-empty pieces between bytes that are in `separators`.
std::vector<std::string_view> splitOn(std::string_view text, std::string_view separators);
// Appends a path component the way the platform's path API does.
std::string joinPath(std::string_view folder, std::string_view component);
// Lexically normalised absolute path: no redundant slashes, "." or ".." pieces, and
// no trailing slash except for the root.
std::string standardizePath(std::string_view path);
std::string parentPath(std::string_view path);
bool hasControlOrSpace(std::string_view s); // a byte below 33 or 127

} // namespace quillfen::completion::detail
