/*
 * Writes small archives from a plain list of entries, and hashes bytes for comparing with
 * checksums. Names and link targets go in as given, so a test can point them outside the unpacking
 * folder. writeArchive picks the container and compression from the format, and throws when the
 * file cannot be opened or an entry is refused.
 */
#pragma once
// Builds test archives with libarchive's writer, hostile ones included.
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/http/HttpClient.hpp"

namespace quillfen::runtimes::testkit {

namespace fs = std::filesystem;

// One archive entry: 'f' file, 'd' folder, 'l' symbolic link, 'h' hard link, 'p' FIFO.
struct E {
    char kind;
    std::string name;
    // The bytes of a file, or the target of either kind of link; folders and FIFOs ignore it.
    std::string data = "";
    mode_t mode = 0644;
};

inline void writeArchive(const fs::path& path, const std::vector<E>& entries, ArchiveFormat format) {
    struct archive* a = archive_write_new();
    if (format == ArchiveFormat::zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (format == ArchiveFormat::tar_gz) {
            archive_write_add_filter_gzip(a);
        } else {
            // Every format other than zip and tar_gz becomes an xz-compressed tar.
            archive_write_add_filter_xz(a);
        }
    }
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error("cannot write " + path.string());
    }
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        // A fixed time keeps the entries' stamps the same from run to run.
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (e.kind) {
        case 'f':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.mode);
            // The size is part of the header, so it has to be set before any data is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case 'd': archive_entry_set_filetype(entry, AE_IFDIR); archive_entry_set_perm(entry, 0755); break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case 'h':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.data.c_str());
            // A hard link carries no bytes of its own; they belong to the entry it names.
            archive_entry_set_size(entry, 0);
            break;
        case 'p': archive_entry_set_filetype(entry, AE_IFIFO); archive_entry_set_perm(entry, 0644); break;
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) {
            throw std::runtime_error("cannot add " + e.name);
        }
        if (e.kind == 'f' && !e.data.empty()) {
            archive_write_data(a, e.data.data(), e.data.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive; the file is complete only after it.
    archive_write_close(a);
    archive_write_free(a);
}


// SHA-256 of bytes as lower-case hexadecimal.
inline std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    // SHA-256 fills 32 bytes of the buffer, which gives 64 digits.
    return util::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

} // namespace quillfen::runtimes::testkit
