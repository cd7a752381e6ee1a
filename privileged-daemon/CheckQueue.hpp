#pragma once
#include <deque>
#include <map>
#include <optional>
#include <sys/types.h>

namespace quillfen::privileged::daemon {

// Which callers are checked now: one connection of each user at a time, the user's
// others in the order they came. However many connections one user opens, they cost at
// most one check at once, and another user's caller is checked beside them.
class CheckQueue {
public:
    // Whether the connection's check may start now; otherwise it waits for its turn.
    bool arrive(int connection, uid_t user) {
        auto [it, first] = waiting_.try_emplace(user);
        if (first) return true;
        it->second.push_back(connection);
        return false;
    }

    // The check of one of the user's connections has ended: the user's next connection,
    // whose check may start now, if any.
    std::optional<int> checked(uid_t user) {
        auto it = waiting_.find(user);
        if (it == waiting_.end()) return std::nullopt;
        if (it->second.empty()) {
            waiting_.erase(it);
            return std::nullopt;
        }
        int next = it->second.front();
        it->second.pop_front();
        return next;
    }

private:
    // Users with a check running, and their connections waiting behind it.
    std::map<uid_t, std::deque<int>> waiting_;
};

} // namespace quillfen::privileged::daemon
