#pragma once
#include "platform/Posix.hpp"
#include "platform/UserPaths.hpp"
#include "shell-protocol/AppMessage.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::hub {

// The per-user directory where live shells keep their pipe pairs: "<pid>.up" (shell to
// app) and "<pid>.dn" (app to shell), both FIFOs, plus the hub's "hub.lock".
// Every path is checked before use: no symbolic link, the right type, owned by the
// current user, no group or other permission bits. Nothing is ever repaired.
struct ChannelDirectory {
    enum class Direction { up, down };
    static std::string_view rawValue(Direction direction) { return direction == Direction::up ? "up" : "dn"; }

    std::string path;

    // $XDG_RUNTIME_DIR + "/quillfen" when that is an absolute path to a directory of the
    // user's; else $TMPDIR (even when empty; else /tmp) less one trailing "/", +
    // "/quillfen-<uid>", from the environment the paths were made from.
    explicit ChannelDirectory(const platform::UserPaths& paths);
    explicit ChannelDirectory(std::string directoryPath) : path(std::move(directoryPath)) {}

    // Creates the directory (mode 700) when missing and verifies it; throws ChannelError.
    ChannelDirectory prepare() const;

    std::string pipePath(std::int32_t pid, Direction direction) const;
    std::string lockPath() const { return path + "/hub.lock"; }

    // The pids of that direction's pipes, in listing order; never fails.
    std::vector<std::int32_t> pids(Direction direction) const;

    // Throws ChannelError unless path is a directory (or a FIFO) that passes the checks.
    static void verify(const std::string& path, bool expectDirectory);
    static void verifyPipe(const std::string& path) { verify(path, false); }
    // The same checks on a descriptor already opened from path, so a file swapped in
    // between the check and the open is refused.
    static void verifyOpenedPipe(int fd, const std::string& path);

    // A write-only, non-blocking descriptor of the shell's down pipe, after checking
    // the directory and the pipe; throws ChannelError.
    platform::UniqueFd openDownPipe(std::int32_t pid) const;
    // How long a single send waits for a shell to make room for its frame.
    static constexpr std::chrono::milliseconds sendPatience{250};

    // Writes one frame into the shell's down pipe, whole or not at all; throws ChannelError.
    void write(std::string_view frame, std::int32_t pid) const;
    // Encodes and writes one message; throws protocol::FrameError or ChannelError.
    void send(const protocol::AppMessage& message, std::int32_t pid) const;
    // Writes one message into every shell's down pipe that has room for it now; returns
    // how many took the whole frame. Never fails.
    std::int64_t broadcast(const protocol::AppMessage& message) const;

    bool operator==(const ChannelDirectory&) const = default;
};

} // namespace quillfen::hub
