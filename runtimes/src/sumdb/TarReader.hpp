#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A reader of gzip-compressed tar archives that reports each entry's raw type flag,
// which libarchive folds into its own file types (a "Continuous" entry reads as a file).
namespace quillfen::runtimes::sumdb {

struct TarEntry {
    std::string name; // as stored: a PAX path or GNU long name wins over the header's
    char type = '0';
    uint64_t size = 0;
    bool isFile() const { return type == '0' || type == '\0'; }
    bool isFolder() const { return type == '5'; }
    // The entry type's name: "Regular", "Directory", "Link", "Symlink", "Char", "Block",
    // "Fifo", "Continuous", "GNUSparse", ... or "Other(<byte>)".
    std::string kindName() const;
};

class TarReader {
public:
    // Throws "opening <path>" over the I/O error.
    explicit TarReader(const std::filesystem::path& path);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // The next entry, none at the archive's end; the rest of the previous entry's data is skipped.
    std::optional<TarEntry> next();
    // Reads the current entry's data; 0 at its end.
    size_t read(char* buffer, size_t size);

private:
    void readExact(char* buffer, size_t size);
    void skip(uint64_t bytes);
    std::string readBody(uint64_t size);

    struct Gz;
    std::unique_ptr<Gz> gz_;
    std::string display_;
    uint64_t remaining_ = 0; // data bytes of the current entry not yet read
    uint64_t padding_ = 0;   // zero bytes up to the next 512-byte block
};

} // namespace quillfen::runtimes::sumdb
