#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillfen::tool {

// Lines that listen has made and standard output has not taken yet. A slow reader of
// the output must not make the tool hold everything the shells send: each shell has at
// most `Limits` waiting, and its lines beyond that are dropped and counted. The count
// becomes a line of its own before that shell's next line that fits, or at the end.
// One thread offers, another takes.
class ListenBacklog {
public:
    struct Limits {
        std::size_t linesPerShell = 1024;
        std::size_t bytesPerShell = 1 << 20;
    };
    // Lines about a shell's attachment and the hub itself are few and always kept.
    enum class Keep { withinLimits, always };

    explicit ListenBacklog(Limits limits) : limits_(limits) {}

    // Whether the shell has room for another line now; lines are only made when it has.
    bool hasRoom(std::int32_t pid) const;
    // Queues the line (without its newline), or counts it as dropped when it does not fit.
    void offer(std::int32_t pid, std::string line, Keep keep = Keep::withinLimits);
    // Counts a line that was not even made.
    void drop(std::int32_t pid);
    // Nothing more is offered: the waiting lines are still taken, then the counts of
    // lines dropped since each shell's last line.
    void finish();
    // The next line with its newline, waiting for one; none once finished and drained.
    std::optional<std::string> take();

    // "[<pid>] dropped <n> lines: the output is read too slowly" ("1 line" for one).
    static std::string droppedLine(std::int32_t pid, std::size_t count);

private:
    struct Shell {
        std::size_t lines = 0;
        std::size_t bytes = 0;
        std::size_t dropped = 0;
    };
    struct Entry {
        std::int32_t pid;
        std::string text;
        bool counted;
    };

    bool fits(const Shell& shell, std::size_t size) const;
    void push(std::int32_t pid, std::string text, bool counted);
    void reportDropped(std::int32_t pid, Shell& shell);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Entry> lines_;
    std::map<std::int32_t, Shell> shells_;
    bool finished_ = false;
};

} // namespace quillfen::tool
