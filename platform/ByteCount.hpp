#pragma once
#include <string>

namespace quillfen::platform {

// A byte count for people, in decimal units as file sizes are shown: "1 byte",
// "999 bytes", "12 kB", "1.2 MB", "3.45 GB".
std::string formatByteCount(long long bytes);

} // namespace quillfen::platform
