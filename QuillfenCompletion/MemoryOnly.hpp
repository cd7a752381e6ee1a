#pragma once

namespace quillfen::completion {

// While one lives on a thread, the completions run there answer only from what is
// already in memory: a step that would read a file, list a folder, run a generator
// (unless its values are held and watched unchanged), parse a manual page or wait for
// another thread's load is refused and noted instead, and the caller drops the answer
// and asks again where waiting is allowed. The main actor answers a keystroke this way
// without ever blocking on the disk. Nested scopes note into the innermost.
class MemoryOnly {
public:
    MemoryOnly();
    ~MemoryOnly();
    MemoryOnly(const MemoryOnly&) = delete;
    MemoryOnly& operator=(const MemoryOnly&) = delete;

    // Some step was refused: the answer is incomplete.
    bool refused() const { return refused_; }

    // Asked by a step that leaves memory: true, and noted, when it must not run.
    static bool refuse();
    // Whether a scope lives on this thread, for a step that can answer from memory
    // what it would otherwise read (nothing is noted).
    static bool active();

private:
    MemoryOnly* outer_;
    bool refused_ = false;
};

} // namespace quillfen::completion
