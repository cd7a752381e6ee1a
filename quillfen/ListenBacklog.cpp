/*
 * Queues output lines of several shells for one reader and keeps a slow reader from letting the
 * queue grow without bound for limited lines. offer and drop record lines or losses per pid, take
 * blocks until a line or the end arrives, and finish flushes the loss notices. The mutex guards
 * all shared state; push, reportDropped and fits expect it to be held.
 */
#include "quillfen/ListenBacklog.hpp"

#include <fmt/format.h>

namespace quillfen::tool {

std::string ListenBacklog::droppedLine(std::int32_t pid, std::size_t count) {
    return fmt::format("[{}] dropped {} {}: the output is read too slowly", pid, count, count == 1 ? "line" : "lines");
}

bool ListenBacklog::fits(const Shell& shell, std::size_t size) const {
    // A line longer than the byte limit still goes out when nothing else of its shell waits.
    return shell.lines < limits_.linesPerShell && (shell.lines == 0 || shell.bytes + size <= limits_.bytesPerShell);
}

bool ListenBacklog::hasRoom(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    auto it = shells_.find(pid);
    return it == shells_.end() || fits(it->second, 0);
}

void ListenBacklog::push(std::int32_t pid, std::string text, bool counted) {
    text += '\n';
    if (counted) {
        Shell& shell = shells_[pid];
        shell.lines += 1;
        // The newline is included, which is why offer tests size() + 1 and take subtracts the full
        // entry.
        shell.bytes += text.size();
    }
    lines_.push_back(Entry{.pid = pid, .text = std::move(text), .counted = counted});
    ready_.notify_one();
}

void ListenBacklog::reportDropped(std::int32_t pid, Shell& shell) {
    if (shell.dropped > 0) {
        const std::size_t count = shell.dropped;
        shell.dropped = 0;
        // Pushed uncounted, so a full shell can still report its losses, and shells_ is not
        // altered while finish walks over it.
        push(pid, droppedLine(pid, count), false);
    }
}

void ListenBacklog::offer(std::int32_t pid, std::string line, Keep keep) {
    std::lock_guard lock(mutex_);
    Shell& shell = shells_[pid];
    if (keep == Keep::withinLimits && !fits(shell, line.size() + 1)) {
        shell.dropped += 1;
        return;
    }
    // The notice goes in before the new line, so it stands where the gap is.
    reportDropped(pid, shell);
    push(pid, std::move(line), keep == Keep::withinLimits);
}

void ListenBacklog::drop(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    shells_[pid].dropped += 1;
}

void ListenBacklog::finish() {
    std::lock_guard lock(mutex_);
    for (auto& [pid, shell] : shells_) {
        reportDropped(pid, shell);
    }
    finished_ = true;
    ready_.notify_all();
}

std::optional<std::string> ListenBacklog::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return finished_ || !lines_.empty(); });
    // Waiting lines are handed out even after finish; no value means finished and empty.
    if (lines_.empty()) {
        return std::nullopt;
    }
    Entry entry = std::move(lines_.front());
    lines_.pop_front();
    auto it = shells_.find(entry.pid);
    if (entry.counted && it != shells_.end()) {
        it->second.lines -= 1;
        it->second.bytes -= entry.text.size();
    }
    // A shell with nothing waiting and nothing to report needs no record.
    if (it != shells_.end() && it->second.lines == 0 && it->second.dropped == 0) {
        shells_.erase(it);
    }
    return std::move(entry.text);
}

} // namespace quillfen::tool
