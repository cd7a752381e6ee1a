#include "runtimes/src/providers/zig/Minisign.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <fmt/format.h>
#include <unistd.h>
#include <vector>

#include "runtimes/src/Entry.hpp"
#include "runtimes/src/Utf8.hpp"
#include "runtimes/src/minisign/Minisign.hpp"

namespace quillfen::runtimes::providers::zig {
namespace {

constexpr size_t kChunk = 65536;

bool names_file(std::string_view comment, std::string_view expected) {
    while (true) {
        size_t tab = comment.find('\t');
        if (comment.substr(0, tab) == expected) {
            return true;
        }
        if (tab == std::string_view::npos) {
            return false;
        }
        comment.remove_prefix(tab + 1);
    }
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void stream_file(const std::filesystem::path& path, minisign::Verifier& verifier) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw errors::io_error_with_context(errno, "opening " + utf8::lossy(path.string()));
    }
    std::vector<uint8_t> buffer(kChunk);
    while (true) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error::io(errno);
        }
        if (n == 0) return;
        verifier.update(std::span(buffer.data(), static_cast<size_t>(n)));
    }
}

} // namespace

Error minisign_error(std::string_view message, Error cause) {
    return errors::with_context(std::move(cause), std::string(message));
}

std::string verify_minisign(std::string_view pinned_key, std::string_view signature_text,
                            std::string_view file_name, const std::filesystem::path& download) {
    minisign::PublicKey key;
    try {
        key = minisign::decode_public_key(pinned_key);
    } catch (Error& e) {
        throw minisign_error("reading the pinned minisign key", std::move(e));
    }
    minisign::Signature signature;
    try {
        signature = minisign::decode_signature(signature_text);
    } catch (Error& e) {
        throw minisign_error("reading the minisign signature", std::move(e));
    }
    const std::string expected = fmt::format("file:{}", file_name);
    if (!names_file(signature.trusted_comment, expected)) {
        throw Error::message(fmt::format("the minisign signature is for another file (trusted comment {}, expected {})",
                                         runtimes::quoted(signature.trusted_comment), expected));
    }
    std::optional<minisign::Verifier> verifier;
    try {
        verifier.emplace(key, signature);
    } catch (Error& e) {
        throw minisign_error("the minisign signature is not from Zig's key or not prehashed", std::move(e));
    }
    stream_file(download, *verifier);
    try {
        verifier->finish();
    } catch (Error& e) {
        throw minisign_error("the download does not match its minisign signature", std::move(e));
    }
    return fmt::format("minisign signature {}.minisig verifies with Zig's key ({})", file_name,
                       signature.trusted_comment);
}

} // namespace quillfen::runtimes::providers::zig
