#pragma once
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {

struct CloseFolder {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open folder listing, closed when dropped.
using FolderHandle = std::unique_ptr<DIR, CloseFolder>;

inline FolderHandle openFolder(const char* path) { return FolderHandle(::opendir(path)); }

// The entries of one folder in the order the system returns them, "." and ".." left out.
// An entry's kind comes from the listing, or from lstat when the listing does not say;
// links are never followed.
class FolderEntries {
public:
    enum class Kind { folder, file, other };
    struct Entry {
        std::filesystem::path path;
        Kind kind;
    };

    // When the folder cannot be opened, is_open() is false and errno tells why.
    explicit FolderEntries(const std::filesystem::path& folder) : folder_(folder), dir_(openFolder(folder.c_str())) {}
    bool is_open() const { return dir_ != nullptr; }

    // The next entry, or none at the end. Throws the I/O error of reading the listing or
    // of the status call.
    std::optional<Entry> next() {
        while (true) {
            errno = 0;
            dirent* entry = ::readdir(dir_.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    throw Error::io(errno);
                }
                return std::nullopt;
            }
            std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            Entry out{folder_ / name, kindOf(entry->d_type)};
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::lstat(out.path.c_str(), &st) != 0) {
                    throw Error::io(errno);
                }
                out.kind = S_ISDIR(st.st_mode) ? Kind::folder : S_ISREG(st.st_mode) ? Kind::file : Kind::other;
            }
            return out;
        }
    }

private:
    static Kind kindOf(unsigned char type) {
        return type == DT_DIR ? Kind::folder : type == DT_REG ? Kind::file : Kind::other;
    }

    std::filesystem::path folder_;
    FolderHandle dir_;
};

} // namespace quillfen::runtimes
