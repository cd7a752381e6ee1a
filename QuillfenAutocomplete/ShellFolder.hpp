#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quillfen::autocomplete {

// A shell process's current folder, read from the kernel (/proc/<pid>/cwd). Absent
// when the process is gone, belongs to another user, or the link cannot be read.
std::optional<std::string> shellWorkingDirectory(std::int32_t pid);

} // namespace quillfen::autocomplete
