#include "QuillfenCompletion/FileStamp.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <unicode/coll.h>

#include "QuillfenCompletion/RegularFileAccess.hpp"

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

} // namespace

FileStamp::FileStamp(std::string p) : path(std::move(p)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        exists = true;
        seconds = st.st_mtim.tv_sec;
        nanoseconds = st.st_mtim.tv_nsec;
        size = static_cast<std::uint64_t>(st.st_size);
        inode = static_cast<std::uint64_t>(st.st_ino);
    }
}

bool FileStamp::unchanged(const std::vector<FileStamp>& stamps) {
    return std::all_of(stamps.begin(), stamps.end(), statMatches);
}

std::optional<std::string> readText(const std::string& path, std::int64_t limit) {
    std::optional<detail::FileContents> contents = detail::readRegularFile(path, limit);
    if (!contents) {
        return std::nullopt;
    }
    return detail::repairUtf8(contents->data);
}

std::vector<FolderListing::Entry> FolderListing::entries(
    std::string_view folder, const std::function<std::optional<std::string>()>& workingDirectory,
    const std::string& home, bool includeHidden) {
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
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (name.starts_with(".") && !includeHidden) {
            continue;
        }
        if (name == ".DS_Store") {
            continue;
        }
        if (out.size() >= 5000) {
            break;
        }
        std::string full = path + "/" + std::string(name);
        struct stat st {};
        bool isFolder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back(Entry{std::string(name), isFolder});
    }
    const icu::Collator* collator = browserCollator();
    std::stable_sort(out.begin(), out.end(), [collator](const Entry& a, const Entry& b) {
        if (!collator) {
            return a.name < b.name;
        }
        UErrorCode status = U_ZERO_ERROR;
        return collator->compareUTF8(a.name, b.name, status) == UCOL_LESS;
    });
    return out;
}

} // namespace quillfen::completion
