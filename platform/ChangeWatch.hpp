#pragma once
#include "platform/Posix.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::platform {

// Tells whether files or folders may have changed since they were watched, without
// touching the disk: one inotify instance whose queued events are read (never waited
// for) by whoever asks. A watched path counts as changed when it is written or has its
// attributes changed (a folder: when an entry of it changes), or when it or any folder
// on its way from "/" is created, removed, renamed or replaced; a missing path counts
// as changed when it, or the first missing folder above it, appears. Events about
// other entries of the folders on the way are read and dropped.
//
// Threads: `watch` makes file-system calls and is meant for a thread that may wait on
// the disk; `unchanged` may be called from any thread, including one that must never
// wait: the one lock it takes is held only while queued events are read, never across
// a file-system call.
class ChangeWatch {
public:
    // What one `watch` call set up; changed() stays true once it turned true.
    class Ticket {
    public:
        bool changed() const { return changed_.load(std::memory_order_acquire); }

    private:
        friend class ChangeWatch;
        std::atomic<bool> changed_{false};
    };

    // What of a path counts: everything a read or stat of it would see, or only which
    // file or folder stands at it (a folder's entries may change).
    enum class Scope { contents, entry };
    struct Watched {
        std::string path;
        Scope scope = Scope::contents;
    };

    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches absolute paths (links followed). Nothing when a watch cannot be set (no
    // inotify, the user's watch limit reached, a folder that cannot be read): such
    // contents must then be checked on the disk each time. Changes count from the
    // moment this returns, so a caller reads the contents first and then confirms them
    // (by their stamps, say) after the watch is set.
    std::shared_ptr<const Ticket> watch(const std::vector<Watched>& paths);

    // False once something the ticket watches changed. Reads only the kernel's queue.
    bool unchanged(const Ticket& ticket);

    // Watches in place; for tests that show unused ones are dropped.
    std::size_t watchCount();

private:
    // One interest of a ticket in a watched folder or file: any event, or only events
    // about the entry `name` in it.
    struct Interest {
        std::weak_ptr<Ticket> ticket;
        std::string name; // empty: any event
    };

    void readEventsLocked();
    void markLocked(int wd, std::string_view name, bool self);
    std::vector<int> dropUnusedLocked();

    UniqueFd fd_;
    // Held across inotify_add_watch and inotify_rm_watch, so no watch is dropped while
    // another caller is about to register an interest in it.
    std::mutex adding_;
    // Guards interests_; held only while reading queued events or registering interests.
    std::mutex events_;
    std::map<int, std::vector<Interest>> interests_;
};

} // namespace quillfen::platform
