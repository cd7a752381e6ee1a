#include "session-hub/PipeFrameWriter.hpp"

#include "session-hub/ChannelError.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "platform/Posix.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>

namespace quillfen::hub {
namespace {

using Clock = std::chrono::steady_clock;

// Once part of a frame is in the pipe, leaving the rest out would corrupt the stream,
// so the rest gets at least this long even when the caller would not wait for room.
constexpr std::chrono::milliseconds restPatience{1000};
constexpr std::chrono::milliseconds roomPollStep{2};

[[noreturn]] void refuse(const std::string& path, int errnum) { throw ChannelError::system("write " + path, errnum); }

std::size_t pipeCapacity(int fd) {
    int size = ::fcntl(fd, F_GETPIPE_SZ);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::size_t queuedBytes(int fd) {
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// A frame larger than the whole pipe could never go in at once: grow the pipe, or refuse.
void ensureCapacity(int fd, std::size_t frameSize, const std::string& path) {
    const std::size_t capacity = pipeCapacity(fd);
    if (capacity == 0 || frameSize <= capacity) {
        return;
    }
    if (frameSize > maxFrameBytes() || ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(frameSize)) < 0 ||
        pipeCapacity(fd) < frameSize) {
        refuse(path, EMSGSIZE);
    }
}

// Waits, without writing, until the shell has read enough for the whole frame.
void waitForRoom(int fd, std::size_t frameSize, Clock::time_point deadline, const std::string& path) {
    const std::size_t capacity = pipeCapacity(fd);
    if (capacity == 0) {
        return;
    }
    while (capacity - std::min(capacity, queuedBytes(fd)) < frameSize) {
        if (Clock::now() >= deadline) {
            refuse(path, EAGAIN);
        }
        std::this_thread::sleep_for(roomPollStep);
    }
}

// Another writer may have slipped a frame in since the room was measured: the rest
// follows as the shell reads.
void writeAll(int fd, std::string_view frame, Clock::time_point deadline, const std::string& path) {
    while (!frame.empty()) {
        ssize_t written = platform::writeWithoutSigpipe(fd, frame);
        if (written > 0) {
            frame.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            refuse(path, errno);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
        if (left.count() <= 0 || ::poll(&writable, 1, static_cast<int>(left.count())) <= 0) {
            refuse(path, EAGAIN);
        }
    }
}

} // namespace

std::size_t maxFrameBytes() { return static_cast<std::size_t>(protocol::FrameDecoder::defaultMaxPending); }

void writeWholeFrame(int fd, std::string_view frame, const std::string& path, std::chrono::milliseconds patience) {
    const auto start = Clock::now();
    ensureCapacity(fd, frame.size(), path);
    waitForRoom(fd, frame.size(), start + patience, path);
    writeAll(fd, frame, std::max(start + patience, Clock::now() + restPatience), path);
}

} // namespace quillfen::hub
