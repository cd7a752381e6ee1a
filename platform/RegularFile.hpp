#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillfen::platform {

// Safe reads of the small regular files the system reads from users and stores.
// No call blocks on a FIFO or device, reads past the limit, or throws: a FIFO where a
// file should be, or a link to /dev/zero, is refused instead of hanging or filling memory.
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
    // Why a read gave nothing.
    enum class Failure { missing, notRegular, tooLarge, unreadable };
    struct Result {
        std::optional<Contents> contents;
        Failure failure = Failure::unreadable; // meaningful only without contents
        int error = 0;                         // errno for missing and unreadable

        explicit operator bool() const { return contents.has_value(); }
        // "not a regular file", "larger than 1048576 bytes", strerror(error).
        std::string reason(std::int64_t limit) const;
    };

    // Size and modification date of a regular file (links followed), else nothing.
    static std::optional<Attributes> attributes(const std::filesystem::path& path);
    // The whole file when it is regular and at most limit bytes, else nothing.
    static std::optional<Contents> read(const std::filesystem::path& path, std::int64_t limit);
    // The same read, telling why it failed.
    static Result load(const std::filesystem::path& path, std::int64_t limit);
    // Reads an already open descriptor under the same rules (the caller keeps the fd).
    static Result load(int fd, std::int64_t limit);
};

} // namespace quillfen::platform
