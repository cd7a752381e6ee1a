/*
 * Turns inotify events into one answer: whether something below a fonts folder changed. An
 * existing folder is watched together with its subfolders, because inotify reports only a folder's
 * direct entries; a missing one is waited for at its nearest existing parent. dispatch() reads the
 * events, maps each watch number back to its path through watched_, and adds watches as folders
 * appear, so the watched set grows with the tree.
 */
#include "QuillfenApp/DesktopObservers/FontsWatch.hpp"

#include <algorithm>
#include <array>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillfen::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t treeEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr std::uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;
// Font trees are shallow; a deeper one (a link loop made by hand) is not followed.
constexpr int maxDepth = 8;

bool within(const fs::path& path, const fs::path& folder) {
    // Compares whole path parts, so /usr/share/fonts-old is not within /usr/share/fonts, while the
    // folder itself is.
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

std::vector<fs::path> FontsWatch::standardFolders(const platform::UserPaths& paths) {
    return {paths.xdgData() / "fonts", paths.home() / ".fonts", "/usr/share/fonts", "/usr/local/share/fonts"};
}

FontsWatch::FontsWatch(std::vector<fs::path> folders)
    : folders_(std::move(folders)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_.get() < 0) {
        return;
    }
    for (const auto& folder : folders_) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            watchTree(folder);
        } else {
            watchForCreation(folder);
        }
    }
}

void FontsWatch::watchTree(const fs::path& folder) {
    // The watch is set before the folder is listed, so a subfolder made in between is either
    // listed or reported.
    const int wd = ::inotify_add_watch(fd_.get(), folder.c_str(), treeEvents);
    if (wd < 0) {
        return;
    }
    watched_[wd] = folder;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Direct entries have depth 0, so folders at depths 0 to 7 are watched.
        if (it.depth() >= maxDepth) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            const int child = ::inotify_add_watch(fd_.get(), it->path().c_str(), treeEvents);
            if (child >= 0) {
                watched_[child] = it->path();
            }
        }
    }
}

void FontsWatch::watchForCreation(const fs::path& folder) {
    std::error_code ec;
    for (fs::path parent = folder.parent_path(); !parent.empty(); parent = parent.parent_path()) {
        if (fs::is_directory(parent, ec)) {
            const int wd = ::inotify_add_watch(fd_.get(), parent.c_str(), parentEvents);
            if (wd >= 0) {
                // Kept apart from the trees: changes here count only on the way to a fonts folder.
                watched_.emplace(wd, parent);
            }
            return;
        }
        // The parent of the root is the root itself, so without this the loop would not end.
        if (parent == parent.root_path()) {
            return;
        }
    }
}

bool FontsWatch::insideFonts(const fs::path& path) const {
    for (const auto& folder : folders_) {
        if (within(path, folder)) {
            return true;
        }
    }
    return false;
}

bool FontsWatch::dispatch() {
    bool changed = false;
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    for (;;) {
        // The descriptor does not block, so the loop ends once the queue is empty and the read
        // fails.
        const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto where = watched_.find(event->wd);
            // The kernel has dropped this watch, for instance because its folder was deleted, so
            // its number must no longer stand for the old path.
            if (event->mask & IN_IGNORED) {
                if (where != watched_.end()) {
                    watched_.erase(where);
                }
                continue;
            }
            if (where == watched_.end() || event->len == 0) {
                continue;
            }
            const fs::path path = where->second / event->name;
            const bool made = (event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR);
            // A fonts folder that has just appeared also lands here, as within() counts the folder
            // itself as inside.
            if (insideFonts(path)) {
                if (made) {
                    watchTree(path);
                }
                changed = true;
            } else if (made) {
                // A folder on the way to a fonts folder that did not exist yet.
                for (const auto& folder : folders_) {
                    // The test is turned round: does the fonts folder lie below the new one? With
                    // ~/.local/share/fonts awaited from ~/.local, a new share moves the wait into
                    // share, or starts the tree watch if fonts is already there.
                    if (within(folder, path)) {
                        std::error_code ec;
                        if (fs::is_directory(folder, ec)) {
                            watchTree(folder);
                            changed = true;
                        } else {
                            watchForCreation(folder);
                        }
                    }
                }
            }
        }
    }
    return changed;
}

} // namespace quillfen::app
