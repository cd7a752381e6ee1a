#pragma once
#include <filesystem>

// Questions about a path that many modules ask before they touch it.
namespace quillfen::platform {

// Whether anything is at the path, a link counting as itself, even a dangling one.
bool existsNoFollow(const std::filesystem::path& path);
// Whether the path, links followed, is a regular file this process may run.
bool isExecutableFile(const std::filesystem::path& path);

} // namespace quillfen::platform
