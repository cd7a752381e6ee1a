/*
 * Walks a gzip-compressed tar archive from front to back and hands out one entry at a time with
 * its raw type flag. next() first discards what is left of the previous entry, then reads headers,
 * folding extended ones into the name of the entry they precede, until a real entry or the end
 * block turns up. It leaves the entry's data and padding counts behind, and read() draws the data
 * count down. Archive bytes come in through readExact, so the position only moves forward and an
 * archive that is cut short throws.
 */
#include "runtimes/src/sumdb/TarReader.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"

namespace quillfen::runtimes::sumdb {

namespace {

constexpr size_t kBlock = 512;
constexpr uint64_t kMetaLimit = 1024 * 1024;

// A header field may fill its whole width with no NUL, so the length bounds the search.
std::string_view field(const char* header, size_t offset, size_t length) {
    std::string_view raw(header + offset, length);
    size_t nul = raw.find('\0');
    return nul == std::string_view::npos ? raw : raw.substr(0, nul);
}

// Octal digits padded with spaces or NULs, or the base-256 form with the top bit set.
std::optional<uint64_t> number(const char* header, size_t offset, size_t length) {
    auto first = static_cast<unsigned char>(header[offset]);
    if (first & 0x80) {
        uint64_t value = first & 0x7F;
        for (size_t i = 1; i < length; ++i) {
            // Shifting by 8 would push out set bits once the top byte is in use, so such a size is
            // refused instead of wrapped.
            if (value >> 56) {
                return std::nullopt;
            }
            value = (value << 8) | static_cast<unsigned char>(header[offset + i]);
        }
        return value;
    }
    uint64_t value = 0;
    // Blanks before the first digit are padding, and a blank after one ends the number. "0000644"
    // and a NUL give 420; a field of blanks alone gives 0.
    bool digits = false;
    for (size_t i = 0; i < length; ++i) {
        char c = header[offset + i];
        if (c >= '0' && c <= '7') {
            if (value >> 60) {
                return std::nullopt;
            }
            value = value * 8 + static_cast<uint64_t>(c - '0');
            digits = true;
        } else if (c == ' ' || c == '\0') {
            if (digits) {
                break;
            }
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The sum covers the whole block with the checksum's own eight bytes counted as spaces, since it
// is computed before they are filled in. An all-zero block therefore sums to 256 against a stored
// 0 and fails, which is why next() looks for the end block first.
bool checksumHolds(const char* header) {
    auto stored = number(header, 148, 8);
    uint64_t sum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return stored && *stored == sum;
}

// The value of the "path" record of a PAX extended header, if any. Records that move
// where the next header starts are refused: libarchive honours them when it unpacks, so
// the hash would be taken over other entries than the ones installed.
std::optional<std::string> paxPath(std::string_view records) {
    std::optional<std::string> path;
    while (!records.empty()) {
        size_t space = records.find(' ');
        uint64_t length = 0;
        for (size_t i = 0; i < space && space != std::string_view::npos; ++i) {
            // Stopping once length passes the size of the records keeps the multiplication from
            // overflowing on a long run of digits.
            if (records[i] < '0' || records[i] > '9' || length > records.size()) {
                throw Error::message("the archive has a malformed PAX header");
            }
            length = length * 10 + static_cast<uint64_t>(records[i] - '0');
        }
        // The length counts its own digits, the space, the text and the newline. For "12 path=abc"
        // and a newline, space is 2 and the record is the 8 bytes from offset 3. Requiring length
        // above space + 1 keeps the subtraction below from wrapping.
        if (space == std::string_view::npos || length <= space + 1 || length > records.size() ||
            records[length - 1] != '\n') {
            throw Error::message("the archive has a malformed PAX header");
        }
        std::string_view record = records.substr(space + 1, length - space - 2);
        if (record.starts_with("path=")) {
            // A later path record in the same header replaces an earlier one.
            path = std::string(record.substr(5));
        } else if (record.starts_with("size=") || record.starts_with("GNU.sparse")) {
            throw Error::message("the archive has a PAX header that changes an entry's size");
        }
        records.remove_prefix(length);
    }
    return path;
}

} // namespace

struct TarReader::Gz {
    gzFile file = nullptr;
    ~Gz() {
        if (file) {
            // gzclose also closes the descriptor that gzdopen took over.
            gzclose(file);
        }
    }
};

std::string TarEntry::kindName() const {
    switch (type) {
    case '0':
    case '\0': return "Regular";
    case '1': return "Link";
    case '2': return "Symlink";
    case '3': return "Char";
    case '4': return "Block";
    case '5': return "Directory";
    case '6': return "Fifo";
    case '7': return "Continuous";
    case 'S': return "GNUSparse";
    case 'L': return "GNULongName";
    case 'K': return "GNULongLink";
    case 'x': return "XHeader";
    case 'g': return "XGlobalHeader";
    // Going through unsigned char makes a byte above 127 print as a positive number, so 0xFF reads
    // "Other(255)".
    default: return fmt::format("Other({})", static_cast<unsigned>(static_cast<unsigned char>(type)));
    }
}

TarReader::TarReader(const std::filesystem::path& path) : gz_(std::make_unique<Gz>()), display_(store::display(path)) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwIo("opening " + display_, errno);
    }
    gz_->file = gzdopen(fd, "rb");
    // On failure gzdopen has not taken the descriptor, so it must be closed here.
    if (gz_->file == nullptr) {
        ::close(fd);
        throwIo("opening " + display_, ENOMEM);
    }
    gzbuffer(gz_->file, 8192);
}

// Defined here because destroying gz_ needs the complete Gz, which the header only declares.
TarReader::~TarReader() = default;

void TarReader::readExact(char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        // gzread may return fewer bytes than asked for, hence the loop. The 1 MiB cap keeps each
        // request within its unsigned argument and int result.
        int n = gzread(gz_->file, buffer + got, static_cast<unsigned>(std::min<size_t>(size - got, 1u << 20)));
        if (n < 0) {
            int code = 0;
            const char* text = gzerror(gz_->file, &code);
            throw Error::message(fmt::format("reading {}: {}", display_, code == Z_ERRNO ? "I/O error" : text));
        }
        if (n == 0) {
            throw Error::message(fmt::format("reading {}: the archive ends early", display_));
        }
        got += static_cast<size_t>(n);
    }
}

void TarReader::skip(uint64_t bytes) {
    char buffer[8192];
    while (bytes > 0) {
        size_t step = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof buffer));
        readExact(buffer, step);
        bytes -= step;
    }
}

std::string TarReader::readBody(uint64_t size) {
    if (size > kMetaLimit) {
        throw Error::message(fmt::format("reading {}: an extended header is too large", display_));
    }
    std::string body(static_cast<size_t>(size), '\0');
    readExact(body.data(), body.size());
    // Moves on to the next block boundary: a 513-byte body is followed by 511 bytes of padding, a
    // 512-byte one by none.
    skip((kBlock - size % kBlock) % kBlock);
    return body;
}

std::optional<TarEntry> TarReader::next() {
    skip(remaining_ + padding_);
    remaining_ = padding_ = 0;
    // Lives outside the loop so that a name from an extended header reaches the real entry after
    // it.
    std::optional<std::string> longName;
    while (true) {
        char header[kBlock];
        readExact(header, kBlock);
        // The first zero block ends the archive; a second one is not asked for.
        if (std::all_of(header, header + kBlock, [](char c) { return c == '\0'; })) {
            return std::nullopt;
        }
        if (!checksumHolds(header)) {
            throw Error::message(fmt::format("reading {}: a tar header's checksum does not hold", display_));
        }
        auto size = number(header, 124, 12);
        if (!size) {
            throw Error::message(fmt::format("reading {}: a tar header's size is malformed", display_));
        }
        char type = header[156];
        // One long name per entry: tar readers disagree on which of two wins.
        if ((type == 'x' || type == 'L') && longName) {
            throw Error::message(fmt::format("reading {}: an entry has two long names", display_));
        }
        if (type == 'x') {
            if (auto path = paxPath(readBody(*size))) {
                longName = std::move(path);
            }
            continue;
        }
        if (type == 'g') {
            // Called for its refusals only; a path found in a global header is dropped.
            paxPath(readBody(*size));
            continue;
        }
        if (type == 'K') {
            // The link target is not reported, but its body has to be consumed for the next read
            // to land on a header.
            readBody(*size);
            continue;
        }
        if (type == 'L') {
            std::string name = readBody(*size);
            // Cuts at the first NUL; without one, find gives npos and the size stays as it is.
            name.resize(std::min(name.size(), name.find('\0')));
            longName = std::move(name);
            continue;
        }
        TarEntry entry;
        entry.type = type;
        entry.size = *size;
        if (longName) {
            entry.name = std::move(*longName);
        } else {
            // The sixth byte must be a NUL: GNU headers have a space there and use the prefix area
            // for other fields.
            std::string_view magic(header + 257, 6);
            std::string_view prefix = field(header, 345, 155);
            entry.name = std::string(field(header, 0, 100));
            if (magic == std::string_view("ustar\0", 6) && !prefix.empty()) {
                entry.name = std::string(prefix) + "/" + entry.name;
            }
        }
        // Only these carry data blocks; links and devices have none whatever their size says.
        bool hasData = type != '1' && type != '2' && type != '3' && type != '4' && type != '5' && type != '6';
        remaining_ = hasData ? entry.size : 0;
        padding_ = hasData ? (kBlock - entry.size % kBlock) % kBlock : 0;
        return entry;
    }
}

// Returns less than size only when the entry's data runs out, as readExact fills the step or
// throws. The padding is left for next().
size_t TarReader::read(char* buffer, size_t size) {
    size_t step = static_cast<size_t>(std::min<uint64_t>(remaining_, size));
    if (step > 0) {
        readExact(buffer, step);
        remaining_ -= step;
    }
    return step;
}

} // namespace quillfen::runtimes::sumdb
