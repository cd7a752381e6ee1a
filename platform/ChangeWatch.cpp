#include "platform/ChangeWatch.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <sys/inotify.h>

namespace quillfen::platform {

namespace {

// Everything that can change what a later read or stat would see; opens and reads
// are left out, they change nothing.
constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        const auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return out;
}

// The path ends (or a folder on its way is missing): nothing more to watch below.
bool missing(int error) { return error == ENOENT || error == ENOTDIR; }

} // namespace

ChangeWatch::ChangeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ChangeWatch::~ChangeWatch() = default;

std::shared_ptr<const ChangeWatch::Ticket> ChangeWatch::watch(const std::vector<Watched>& paths) {
    if (!fd_) {
        return nullptr;
    }
    std::lock_guard adding(adding_);
    // (watch, entry name) pairs; an empty name is any event of the watched file or folder.
    std::set<std::pair<int, std::string>> wanted;
    std::vector<int> added;
    bool complete = true;
    auto add = [&](const std::string& path) -> std::optional<int> {
        const int wd = ::inotify_add_watch(fd_.get(), path.c_str(), kEvents);
        if (wd >= 0) {
            added.push_back(wd);
            return wd;
        }
        if (!missing(errno)) {
            complete = false;
        }
        return std::nullopt;
    };
    for (const auto& [path, scope] : paths) {
        const auto parts = components(path);
        if (!path.starts_with('/') ||
            std::find(parts.begin(), parts.end(), std::string_view("..")) != parts.end()) {
            complete = false;
            break;
        }
        // Each folder on the way watches the next name, so a rename or removal of any
        // of them, or the creation of a missing one, counts.
        std::string prefix = "/";
        std::optional<int> wd = add(prefix);
        for (std::size_t i = 0; wd && i < parts.size(); ++i) {
            wanted.emplace(*wd, std::string(parts[i]));
            if (i + 1 == parts.size() && scope == Scope::entry) {
                wd.reset(); // its folder's watch sees it replaced, renamed or removed
                break;
            }
            if (prefix.size() > 1) {
                prefix += '/';
            }
            prefix += parts[i];
            wd = add(prefix);
        }
        if (wd) {
            wanted.emplace(*wd, std::string());
        }
        if (!complete) {
            break;
        }
    }
    std::shared_ptr<Ticket> ticket = complete ? std::make_shared<Ticket>() : nullptr;
    std::vector<int> unused;
    {
        std::lock_guard events(events_);
        // What changed before now was there when the caller read.
        readEventsLocked();
        for (int wd : added) {
            interests_.try_emplace(wd);
        }
        if (ticket) {
            for (auto& [wd, name] : wanted) {
                interests_[wd].push_back(Interest{ticket, name});
            }
        }
        unused = dropUnusedLocked();
    }
    for (int wd : unused) {
        ::inotify_rm_watch(fd_.get(), wd);
    }
    return ticket;
}

bool ChangeWatch::unchanged(const Ticket& ticket) {
    if (ticket.changed()) {
        return false;
    }
    std::lock_guard events(events_);
    readEventsLocked();
    return !ticket.changed();
}

std::size_t ChangeWatch::watchCount() {
    std::lock_guard events(events_);
    return interests_.size();
}

void ChangeWatch::readEventsLocked() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // EAGAIN: nothing queued
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: anything may have changed.
                for (auto& [wd, interests] : interests_) {
                    markLocked(wd, {}, true);
                }
                continue;
            }
            const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
            const bool self = name.empty() || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED));
            markLocked(event->wd, name, self);
            if (event->mask & IN_IGNORED) {
                interests_.erase(event->wd); // the kernel dropped the watch
            }
        }
    }
}

void ChangeWatch::markLocked(int wd, std::string_view name, bool self) {
    const auto found = interests_.find(wd);
    if (found == interests_.end()) {
        return;
    }
    for (const Interest& interest : found->second) {
        if (self || interest.name.empty() || interest.name == name) {
            if (auto ticket = interest.ticket.lock()) {
                ticket->changed_.store(true, std::memory_order_release);
            }
        }
    }
}

std::vector<int> ChangeWatch::dropUnusedLocked() {
    std::vector<int> unused;
    for (auto it = interests_.begin(); it != interests_.end();) {
        auto& interests = it->second;
        std::erase_if(interests, [](const Interest& interest) {
            auto ticket = interest.ticket.lock();
            return !ticket || ticket->changed();
        });
        if (interests.empty()) {
            unused.push_back(it->first);
            it = interests_.erase(it);
        } else {
            ++it;
        }
    }
    return unused;
}

} // namespace quillfen::platform
