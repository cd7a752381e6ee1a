/*
 * Tells whether something read from disk is still current, and lists folders for path completion.
 * A stamp records what stat says before a read; afterwards a watch is set and the stamps are
 * compared once more, so a value gets a watch ticket only if nothing was seen to change in
 * between. A listing goes from the typed text to a path, then through a read and a browser-like
 * sort. Held listings add a small cache under one lock: a listing is reused while the folder's
 * state and the kinds of its links are as they were.
 */
#include "QuillfenCompletion/FileStamp.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <time.h>

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include "platform/RegularFile.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::completion {

namespace {

// A path that was missing and still is counts as unchanged, so a value built on a file's absence
// holds until the file appears.
bool statMatches(const FileStamp& s) {
    struct stat st {};
    bool ok = ::stat(s.path.c_str(), &st) == 0;
    if (ok != s.exists) {
        return false;
    }
    if (!ok) {
        return true;
    }
    // The inode catches a file replaced by a rename even if size and time agree; nanoseconds
    // separate two writes within one second.
    return static_cast<std::uint64_t>(st.st_ino) == s.inode && static_cast<std::uint64_t>(st.st_size) == s.size &&
           static_cast<std::int64_t>(st.st_mtim.tv_nsec) == s.nanoseconds &&
           static_cast<std::int64_t>(st.st_mtim.tv_sec) == s.seconds;
}

// Like a file browser: case-insensitive, digit runs by value.
const icu::Collator* browserCollator() {
    // Built once, on the first call. A failed creation is kept too, as a null that sends
    // browserOrder to plain byte order.
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength tells accents apart but ignores case; numeric collation puts file2
        // before file10.
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return collator.get();
}

// The order of a listing like a file browser's. Sort keys are made once per name;
// comparing them orders exactly like the collator.
std::vector<std::size_t> browserOrder(const std::vector<FolderListing::Entry>& entries) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const icu::Collator* collator = browserCollator();
    if (!collator) {
        std::stable_sort(order.begin(), order.end(),
                         [&entries](std::size_t a, std::size_t b) { return entries[a].name < entries[b].name; });
        return order;
    }
    std::vector<std::string> keys(entries.size());
    std::vector<std::uint8_t> buffer(256);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(entries[i].name);
        // getSortKey returns the length the key needs even when the buffer is too small: a key of
        // 300 bytes misses the first 256, then is made again in a buffer of 300, which later names
        // reuse.
        auto length = static_cast<std::size_t>(collator->getSortKey(text, buffer.data(), static_cast<int32_t>(buffer.size())));
        if (length > buffer.size()) {
            buffer.resize(length);
            length = static_cast<std::size_t>(collator->getSortKey(text, buffer.data(), static_cast<int32_t>(buffer.size())));
        }
        keys[i].assign(reinterpret_cast<const char*>(buffer.data()), length);
    }
    // std::string compares bytes as unsigned, as sort keys require.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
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

// Null does not spoil the value already in hand. It means there is no ticket, so stillFresh
// answers false and only the stamps can tell whether the value still holds.
Freshness watchRead(platform::ChangeWatch* changes, const std::vector<FileStamp>& stamps,
                    platform::ChangeWatch::Scope folders) {
    if (!changes) {
        return nullptr;
    }
    std::vector<platform::ChangeWatch::Watched> paths;
    paths.reserve(stamps.size());
    for (const FileStamp& stamp : stamps) {
        // The caller's scope applies to folders only; files, and paths that did not exist when
        // stamped, are watched for contents.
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

namespace {

// The folder a typed folder part names; nullopt for forms not completed here.
std::optional<std::string> folderPath(std::string_view folder,
                                      const std::function<std::optional<std::string>()>& workingDirectory,
                                      const std::string& home) {
    // Absolute and ~/ paths are settled before the $ test, so a $ in them is taken literally and
    // does not turn them away.
    if (folder.starts_with("/")) {
        return std::string(folder);
    }
    if (folder.starts_with("~/")) {
        return home + std::string(folder.substr(1));
    }
    if (folder.starts_with("~") || folder.find('$') != std::string_view::npos) {
        return std::nullopt;
    }
    // Asked for only when a relative part needs it. With the directory /w, "src/" gives /w/src/
    // and an empty part gives /w/.
    std::optional<std::string> cwd = workingDirectory ? workingDirectory() : std::nullopt;
    if (!cwd) {
        return std::nullopt;
    }
    return *cwd + "/" + std::string(folder);
}

// `resolved` gets the indexes (in the sorted listing) of the entries whose kind was
// looked up through stat: links, and entries of file systems that give no type.
std::vector<FolderListing::Entry> readFolder(const std::string& path, HiddenEntries hidden,
                                             std::vector<std::size_t>* resolved) {
    using Entry = FolderListing::Entry;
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
    std::vector<bool> statted;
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
        // The cap counts kept entries, not skipped ones, and bounds the stat calls and the sort.
        // It cuts in readdir order, before sorting.
        if (out.size() >= 5000) {
            break;
        }
        bool isFolder = false;
        bool looked = false;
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
                looked = true;
                break;
            }
            default:
                break;
            }
        }
        out.push_back(Entry{std::string(name), isFolder});
        statted.push_back(looked);
    }
    std::vector<std::size_t> order = browserOrder(out);
    std::vector<Entry> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) {
        if (resolved && statted[i]) {
            // sorted.size() is the place the entry is about to take, so the index fits the sorted
            // listing and not the readdir order.
            resolved->push_back(sorted.size());
        }
        sorted.push_back(std::move(out[i]));
    }
    return sorted;
}

// What tells that a folder's entries may have changed.
struct FolderState {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    timespec modified{};
    // The change time also moves on a change of permissions, and when a program sets the
    // modification time back, which the modification time alone would hide.
    timespec changed{};

    // A path that stat cannot examine leaves every field zero, so two such states compare equal.
    explicit FolderState(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            exists = true;
            device = static_cast<std::uint64_t>(st.st_dev);
            inode = static_cast<std::uint64_t>(st.st_ino);
            size = static_cast<std::uint64_t>(st.st_size);
            mode = static_cast<std::uint32_t>(st.st_mode);
            modified = st.st_mtim;
            changed = st.st_ctim;
        }
    }
    bool operator==(const FolderState& o) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size && mode == o.mode &&
               same(modified, o.modified) && same(changed, o.changed);
    }
};

std::chrono::nanoseconds sinceEpoch(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

std::vector<FolderListing::Entry> FolderListing::entries(
    std::string_view folder, const std::function<std::optional<std::string>()>& workingDirectory,
    const std::string& home, HiddenEntries hidden) {
    std::optional<std::string> path = folderPath(folder, workingDirectory, home);
    return path ? readFolder(*path, hidden, nullptr) : std::vector<Entry>{};
}

// One kept listing. Path and `hidden` together are its key, since the same folder lists
// differently with hidden entries shown.
struct HeldListings::Held {
    std::string path;
    HiddenEntries hidden;
    FolderState state;
    Entries entries;
    // A link's target can change kind without touching the folder itself, so these entries are
    // examined again on each reuse.
    std::vector<std::size_t> resolved;
};

HeldListings::HeldListings(std::chrono::nanoseconds settled) : settled_(settled) {}

// Defaulted here, where Held is complete: the header only declares it, and a vector of an
// incomplete type cannot be destroyed.
HeldListings::~HeldListings() = default;

HeldListings::Entries HeldListings::entries(std::string_view folder,
                                            const std::function<std::optional<std::string>()>& workingDirectory,
                                            const std::string& home, HiddenEntries hidden) {
    std::optional<std::string> path = folderPath(folder, workingDirectory, home);
    if (!path) {
        return std::make_shared<const std::vector<FolderListing::Entry>>();
    }
    // Read before the folder's state: a change after it is stamped at this time or later.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Taken before the folder is read, so a change during the read leaves the older state with the
    // listing and the next call sees the difference.
    FolderState state(*path);
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(held_.begin(), held_.end(),
                                  [&](const Held& h) { return h.path == *path && h.hidden == hidden; });
        if (found != held_.end()) {
            // Taken out first: a match goes back in at the end as most recently used, a stale one
            // simply stays out.
            Held held = std::move(*found);
            held_.erase(found);
            bool same = held.state == state;
            for (std::size_t i = 0; same && i < held.resolved.size(); ++i) {
                const FolderListing::Entry& entry = (*held.entries)[held.resolved[i]];
                struct stat st {};
                const std::string full = *path + "/" + entry.name;
                same = (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) == entry.isFolder;
            }
            if (same) {
                Entries entries = held.entries;
                held_.push_back(std::move(held));
                return entries;
            }
        }
    }
    std::vector<std::size_t> resolved;
    // The read runs outside the lock, so other callers can look up their listings meanwhile.
    auto entries = std::make_shared<const std::vector<FolderListing::Entry>>(readFolder(*path, hidden, &resolved));
    const auto lastChange = std::max(sinceEpoch(state.modified), sinceEpoch(state.changed));
    // With the default two seconds, a folder last changed at 10.0 s and read at 11.5 s is returned
    // but not kept; read at 12.0 s, it is kept.
    if (state.exists && lastChange + settled_ <= sinceEpoch(now)) {
        std::lock_guard guard(lock_);
        // Another thread may have stored the same listing while the lock was free; dropping it
        // keeps one entry per key.
        std::erase_if(held_, [&](const Held& h) { return h.path == *path && h.hidden == hidden; });
        constexpr std::size_t most = 4;
        if (held_.size() >= most) {
            // The front is the least recently used, since reuse and storing both append. A caller
            // still holding the dropped listing keeps it alive through its shared pointer.
            held_.erase(held_.begin());
        }
        held_.push_back(Held{*path, hidden, state, entries, std::move(resolved)});
    }
    return entries;
}

} // namespace quillfen::completion
