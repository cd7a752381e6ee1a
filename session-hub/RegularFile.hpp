#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillfen::hub {

// Safe reads of small regular files whose parsed contents callers cache by stamp.
// Neither call blocks on a FIFO or device, reads past the limit, or throws.
struct RegularFile {
    struct Contents {
        std::string data;
        double modified = 0; // seconds since 1970, with the nanoseconds
        bool operator==(const Contents&) const = default;
    };
    struct Attributes {
        std::int64_t size = 0;
        double modified = 0;
        bool operator==(const Attributes&) const = default;
    };

    // Size and modification date of a regular file (links followed), else nothing.
    static std::optional<Attributes> attributes(const std::filesystem::path& path);
    // The whole file when it is regular and at most limit bytes, else nothing.
    static std::optional<Contents> read(const std::filesystem::path& path, std::int64_t limit);
};

} // namespace quillfen::hub
