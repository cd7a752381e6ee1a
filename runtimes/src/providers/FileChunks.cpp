/*
 * Streams a file through one reused buffer to a callback, and builds the detached signature check
 * on top of that. The check is created before the file is opened, so unusable keys or signatures
 * fail without reading it; the pieces then go in file order to update(), and finish() gives the
 * verdict.
 */
#include "runtimes/src/providers/FileChunks.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/pgp/Verify.hpp"

namespace quillfen::runtimes::providers {

namespace {

// Closes the descriptor on every way out of feedFile, including an exception thrown by the
// callback.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void feedFile(const std::filesystem::path& path, const std::function<void(std::span<const uint8_t>)>& take,
               std::string_view openContext, std::string_view readContext) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw errors::ioErrorWithContext(errno, std::string(openContext));
    }
    std::vector<uint8_t> buffer(65536);
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before it got any data, so it is simply tried again.
            if (errno == EINTR) continue;
            if (readContext.empty()) throw Error::io(errno);
            throw errors::ioErrorWithContext(errno, std::string(readContext));
        }
        if (n == 0) return;
        // The piece may be shorter than the buffer and is overwritten by the next read, so the
        // callback must not keep the span.
        take(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
    }
}

std::string verifyFileSignature(std::string_view trustedKeys, std::string_view signature,
                                  const std::filesystem::path& file, const std::string& checkContext) {
    auto check = errors::context(checkContext, [&] {
        return std::make_unique<pgp::DetachedCheck>(
            trustedKeys, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(signature.data()), signature.size()));
    });
    const std::string reading = "reading " + store::display(file);
    // This stays outside errors::context, so an I/O error carries the reading text and not
    // checkContext.
    feedFile(file, [&](std::span<const uint8_t> piece) { check->update(piece); }, reading, reading);
    return errors::context(checkContext, [&] { return check->finish(); });
}

} // namespace quillfen::runtimes::providers
