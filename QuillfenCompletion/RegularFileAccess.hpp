#pragma once
// The generators' only way to the bytes and attributes of the small files they read.

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen::completion::detail {

struct FileContents {
    std::string data;
    double modified = 0; // seconds since 1970 with fractions
};

struct FileAttributes {
    std::int64_t size = 0;
    double modified = 0;
};

std::optional<FileContents> readRegularFile(const std::string& path, std::int64_t limit);
std::optional<FileAttributes> regularFileAttributes(const std::string& path);

} // namespace quillfen::completion::detail
