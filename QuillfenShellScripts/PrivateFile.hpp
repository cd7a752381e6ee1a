#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/Json.hpp"

namespace quillfen::shell {

// The system's own files: written atomically, mode 0600, folder created.
namespace PrivateFile {

void write(std::string_view bytes, const std::filesystem::path& url);

// Pretty-printed, keys sorted, "/" not escaped, no final line feed.
template <typename T>
void writeJSON(const T& value, const std::filesystem::path& url) {
    nlohmann::json json = value;  // an encoding failure throws before anything is written
    write(platform::prettyJson(json), url);
}

} // namespace PrivateFile

} // namespace quillfen::shell
