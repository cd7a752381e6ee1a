/*
 * Converts the platform's file contents and attributes into the plain structs of this namespace,
 * so callers need no platform header; a failure stays an empty optional.
 */
#include "QuillfenCompletion/RegularFileAccess.hpp"

#include "platform/RegularFile.hpp"

namespace quillfen::completion::detail {

std::optional<FileContents> readRegularFile(const std::string& path, std::int64_t limit) {
    std::optional<platform::RegularFile::Contents> contents = platform::RegularFile::read(path, limit);
    if (!contents) {
        return std::nullopt;
    }
    // Only data is moved from, so modified can still be read after it.
    return FileContents{std::move(contents->data), contents->modified};
}

std::optional<FileAttributes> regularFileAttributes(const std::string& path) {
    std::optional<platform::RegularFile::Attributes> attributes = platform::RegularFile::attributes(path);
    if (!attributes) {
        return std::nullopt;
    }
    return FileAttributes{attributes->size, attributes->modified};
}

} // namespace quillfen::completion::detail
