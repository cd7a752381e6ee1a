#include "QuillfenCompletion/FileStamp.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include "platform/RegularFile.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::completion {

namespace {

bool statMatches(const FileStamp& s) {
    struct stat st {};
    bool ok = ::stat(s.path.c_str(), &st) == 0;
    if (ok != s.exists) {
        return false;
    }
    if (!ok) {
        return true;
    }
    return static_cast<std::uint64_t>(st.st_ino) == s.inode && static_cast<std::uint64_t>(st.st_size) == s.size &&
           static_cast<std::int64_t>(st.st_mtim.tv_nsec) == s.nanoseconds &&
           static_cast<std::int64_t>(st.st_mtim.tv_sec) == s.seconds;
}

// Like a file browser: case-insensitive, digit runs by value.
const icu::Collator* browserCollator() {
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::Collator>();
        }
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return collator.get();
}

// Sort keys are made once per name; comparing them orders exactly like the collator.
void sortLikeBrowser(std::vector<FolderListing::Entry>& entries) {
    const icu::Collator* collator = browserCollator();
    if (!collator) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const FolderListing::Entry& a, const FolderListing::Entry& b) { return a.name < b.name; });
        return;
    }
    std::vector<std::string> keys(entries.size());
    std::vector<std::uint8_t> buffer(256);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(entries[i].name);
        auto length = static_cast<std::size_t>(collator->getSortKey(text, buffer.data(), static_cast<int32_t>(buffer.size())));
        if (length > buffer.size()) {
            buffer.resize(length);
            length = static_cast<std::size_t>(collator->getSortKey(text, buffer.data(), static_cast<int32_t>(buffer.size())));
        }
        keys[i].assign(reinterpret_cast<const char*>(buffer.data()), length);
    }
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // std::string compares bytes as unsigned, as sort keys require.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<FolderListing::Entry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(entries[i]));
    }
    entries = std::move(sorted);
}

} // namespace

FileStamp::FileStamp(std::string p) : path(std::move(p)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        exists = true;
        seconds = st.st_mtim.tv_sec;
        nanoseconds = st.st_mtim.tv_nsec;
        size = static_cast<std::uint64_t>(st.st_size);
        inode = static_cast<std::uint64_t>(st.st_ino);
        isFolder = S_ISDIR(st.st_mode);
    }
}

bool FileStamp::unchanged(const std::vector<FileStamp>& stamps) {
    return std::all_of(stamps.begin(), stamps.end(), statMatches);
}

Freshness watchRead(platform::ChangeWatch* changes, const std::vector<FileStamp>& stamps,
                    platform::ChangeWatch::Scope folders) {
    if (!changes) {
        return nullptr;
    }
    std::vector<platform::ChangeWatch::Watched> paths;
    paths.reserve(stamps.size());
    for (const FileStamp& stamp : stamps) {
        paths.push_back({.path = stamp.path, .scope = stamp.isFolder ? folders : platform::ChangeWatch::Scope::contents});
    }
    Freshness ticket = changes->watch(paths);
    // A change between the read and the watch would go unseen: the stamps tell.
    if (!ticket || !FileStamp::unchanged(stamps)) {
        return nullptr;
    }
    return ticket;
}

bool stillFresh(platform::ChangeWatch* changes, const Freshness& freshness) {
    return changes && freshness && changes->unchanged(*freshness);
}

std::optional<std::string> readText(const std::string& path, std::int64_t limit) {
    std::optional<platform::RegularFile::Contents> contents = platform::RegularFile::read(path, limit);
    if (!contents) {
        return std::nullopt;
    }
    return platform::repairUtf8(contents->data);
}

std::vector<FolderListing::Entry> FolderListing::entries(
    std::string_view folder, const std::function<std::optional<std::string>()>& workingDirectory,
    const std::string& home, HiddenEntries hidden) {
    std::string path;
    if (folder.starts_with("/")) {
        path = folder;
    } else if (folder.starts_with("~/")) {
        path = home + std::string(folder.substr(1));
    } else if (folder.starts_with("~")) {
        return {};
    } else if (folder.find('$') != std::string_view::npos) {
        return {};
    } else {
        std::optional<std::string> cwd = workingDirectory ? workingDirectory() : std::nullopt;
        if (!cwd) {
            return {};
        }
        path = *cwd + "/" + std::string(folder);
    }
    std::vector<Entry> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) {
        return out;
    }
    const int fd = ::dirfd(dir.get());
    // Without search permission on the folder no entry can be examined, so none counts
    // as a folder, whatever readdir says of its type.
    struct stat self {};
    const bool searchable = ::fstatat(fd, ".", &self, 0) == 0;
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (name.starts_with(".") && hidden == HiddenEntries::skip) {
            continue;
        }
        if (name == ".DS_Store") {
            continue;
        }
        if (out.size() >= 5000) {
            break;
        }
        bool isFolder = false;
        if (searchable) {
            switch (e->d_type) {
            case DT_DIR:
                isFolder = true;
                break;
            case DT_LNK:
            case DT_UNKNOWN: {
                // Links count by what they resolve to; some file systems give no type.
                struct stat st {};
                isFolder = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                break;
            }
            default:
                break;
            }
        }
        out.push_back(Entry{std::string(name), isFolder});
    }
    sortLikeBrowser(out);
    return out;
}

} // namespace quillfen::completion
