#include "privileged-client/PrivilegedHelper.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"
#include "privileged-protocol/Wire.hpp"
#include "privileged-protocol/XcodeAdminSteps.hpp"

namespace quillfen::privileged::client {

namespace fs = std::filesystem;

namespace {

const std::string kNoAnswer = "Quillfen's helper did not answer: ";

// Arguments: $1 bundle Contents, $2 install folder, $3 unit folder, $4 unit name, $5 systemctl.
constexpr const char* kRegisterScript =
    "set -e\n"
    "install -d -m 0755 -o root -g root \"$2\" \"$3\"\n"
    "install -m 0755 -o root -g root \"$1/MacOS/quillfen-privileged\" \"$2/quillfen-privileged\"\n"
    "install -m 0644 -o root -g root \"$1/MacOS/quillfen-privileged.sig\" \"$2/quillfen-privileged.sig\"\n"
    "install -m 0644 -o root -g root \"$1/Library/LaunchDaemons/$4.socket\" \"$1/Library/LaunchDaemons/$4.service\" "
    "\"$3/\"\n"
    "\"$5\" daemon-reload\n"
    "\"$5\" enable --now \"$4.socket\"";

constexpr const char* kUnregisterScript =
    "\"$5\" disable --now \"$4.socket\" || true\n"
    "\"$5\" stop \"$4.service\" || true\n"
    "rm -f \"$3/$4.socket\" \"$3/$4.service\" \"$2/quillfen-privileged\" \"$2/quillfen-privileged.sig\"\n"
    "\"$5\" daemon-reload";

} // namespace

std::optional<std::string> PrivilegedHelper::requirementIfInstalled(const fs::path& bundleContents) {
    std::error_code ec;
    if (!fs::exists(bundleContents / "Library/LaunchDaemons" / PrivilegedService::plistName(), ec)) return std::nullopt;
    return PrivilegedService::codeRequirement(PrivilegedService::helperIdentifier);
}

AdminHelperState PrivilegedHelper::state() const {
    platform::SubprocessOptions options;
    options.argv = {setup_.systemctl.native(), "is-enabled", PrivilegedService::plistName()};
    try {
        auto result = platform::Subprocess::run(options);
        if (result.succeeded() && platform::trimmedWhiteSpace(result.stdoutData) == "enabled") {
            return AdminHelperState::on;
        }
    } catch (const platform::SystemError&) {
    }
    return AdminHelperState::off;
}

void PrivilegedHelper::asAdministrator(const char* script) const {
    try {
        XcodeAdminSteps::run(setup_.tools.path(platform::MacTool::pkexec).native(),
                             {"/bin/sh", "-c", script, "quillfen-helper", setup_.bundleContents.native(),
                              setup_.installDir.native(), setup_.unitDir.native(), std::string(PrivilegedService::label),
                              setup_.systemctl.native()});
    } catch (const XcodeAdminSteps::Failure& failure) {
        throw HelperError(failure.description());
    } catch (const platform::SystemError& error) {
        throw HelperError(error.what());
    }
}

void PrivilegedHelper::registerHelper() { asAdministrator(kRegisterScript); }

void PrivilegedHelper::unregister() { asAdministrator(kUnregisterScript); }

void PrivilegedHelper::selectXcode(const std::string& app) {
    call(encodeRequest({.method = Method::selectXcode, .app = app}));
}

void PrivilegedHelper::firstLaunch(const std::string& app) {
    call(encodeRequest({.method = Method::firstLaunch, .app = app}));
}

void PrivilegedHelper::call(const std::string& requestLine) const {
    platform::UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = setup_.socket.native();
    if (connection.get() < 0 || path.size() >= sizeof(address.sun_path)) {
        throw HelperError(kNoAnswer + std::strerror(connection.get() < 0 ? errno : ENAMETOOLONG));
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw HelperError(kNoAnswer + std::strerror(errno));
    }
    // Only root can listen under /run; a socket anyone else holds is not our helper.
    struct ucred peer {};
    socklen_t length = sizeof(peer);
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != 0) {
        throw HelperError(kNoAnswer + "the socket is not served by root");
    }
    std::string_view left = requestLine;
    while (!left.empty()) {
        ssize_t n = ::send(connection.get(), left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw HelperError(kNoAnswer + std::strerror(errno));
        left.remove_prefix(static_cast<size_t>(n));
    }
    std::string reply;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(connection.get(), chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || reply.size() > kMaxLine) break;
        reply.append(chunk, static_cast<size_t>(n));
        if (reply.find('\n') != std::string::npos) break;
    }
    size_t end = reply.find('\n');
    auto decoded = end == std::string::npos ? std::nullopt : decodeReply(std::string_view(reply).substr(0, end));
    if (!decoded) throw HelperError(kNoAnswer + "the connection ended without a reply");
    if (*decoded) throw HelperError(**decoded);
}

} // namespace quillfen::privileged::client
