#include "privileged-client/PrivilegedHelper.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"
#include "privileged-protocol/PeerCheck.hpp"
#include "privileged-protocol/Wire.hpp"
#include "privileged-protocol/XcodeAdminSteps.hpp"

namespace quillfen::privileged::client {

namespace fs = std::filesystem;

namespace {

const std::string kNoAnswer = "Quillfen's helper did not answer: ";

// What registering says when the helper in the bundle is not what we ship.
const std::string kChanged = "Quillfen's privileged helper in the app has been changed; install Quillfen again.";

// Arguments: $1 bundle Contents, $2 install folder, $3 unit folder, $4 unit name, $5
// systemctl, $6-$9 the SHA-256 of the daemon, its signature file, the socket unit and the
// service unit as the app checked them, ${10} the refusal. The copies are made into a
// root-owned folder and checked there, where nobody else can change them any more, and
// only then moved into place and enabled.
constexpr const char* kRegisterScript =
    "set -e\n"
    "install -d -m 0755 -o root -g root \"$2\" \"$3\"\n"
    "stage=$(mktemp -d \"$2/.register.XXXXXX\")\n"
    "trap 'rm -rf \"$stage\"' EXIT\n"
    "install -m 0755 -o root -g root \"$1/MacOS/quillfen-privileged\" \"$stage/quillfen-privileged\"\n"
    "install -m 0644 -o root -g root \"$1/MacOS/quillfen-privileged.sig\" \"$stage/quillfen-privileged.sig\"\n"
    "install -m 0644 -o root -g root \"$1/Library/LaunchDaemons/$4.socket\" \"$1/Library/LaunchDaemons/$4.service\" "
    "\"$stage/\"\n"
    "cd \"$stage\"\n"
    "printf '%s  %s\\n' \"$6\" quillfen-privileged \"$7\" quillfen-privileged.sig \"$8\" \"$4.socket\" \"$9\" \"$4.service\" "
    "| sha256sum --check --status --strict - || { echo \"${10}\" >&2; exit 1; }\n"
    "mv -f quillfen-privileged quillfen-privileged.sig \"$2/\"\n"
    "mv -f \"$4.socket\" \"$4.service\" \"$3/\"\n"
    "\"$5\" daemon-reload\n"
    "\"$5\" enable --now \"$4.socket\"";

constexpr const char* kUnregisterScript =
    "\"$5\" disable --now \"$4.socket\" || true\n"
    "\"$5\" stop \"$4.service\" || true\n"
    "rm -f \"$3/$4.socket\" \"$3/$4.service\" \"$2/quillfen-privileged\" \"$2/quillfen-privileged.sig\"\n"
    "\"$5\" daemon-reload";

} // namespace

std::optional<std::string> PrivilegedHelper::requirementIfInstalled(const fs::path& bundleContents,
                                                                    const fs::path& self) {
    std::error_code ec;
    if (!fs::exists(bundleContents / "Library/LaunchDaemons" / PrivilegedService::plistName(), ec)) return std::nullopt;
    auto certificate = PrivilegedService::signingCertificate(self);
    if (!certificate) return std::nullopt;
    return PrivilegedService::requirementText(PrivilegedService::helperIdentifier, *certificate);
}

std::unique_ptr<XcodeAdmin> PrivilegedHelper::ifInstalled(HelperSetup setup, const fs::path& self) {
    auto requirement = requirementIfInstalled(setup.bundleContents, self);
    if (!requirement) return nullptr;
    return std::make_unique<PrivilegedHelper>(std::move(*requirement), std::move(setup));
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

void PrivilegedHelper::asAdministrator(const char* script, const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = {"/bin/sh", "-c", script, "quillfen-helper", setup_.bundleContents.native(),
                                          setup_.installDir.native(), setup_.unitDir.native(),
                                          std::string(PrivilegedService::label), setup_.systemctl.native()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    try {
        XcodeAdminSteps::run(setup_.tools.path(platform::MacTool::pkexec).native(), arguments);
    } catch (const XcodeAdminSteps::Failure& failure) {
        throw HelperError(failure.description());
    } catch (const platform::SystemError& error) {
        throw HelperError(error.what());
    }
}

void PrivilegedHelper::registerHelper() {
    auto requirement = CodeRequirement::parse(requirement_);
    const fs::path program = setup_.bundleContents / "MacOS/quillfen-privileged";
    platform::UniqueFd file(::open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    auto signature = CodeSignature::readSignatureFile(CodeSignature::signaturePath(program));
    // One read gives both the verdict and the digest the root step holds the copy to.
    auto signer = requirement && file.get() >= 0 && signature
                      ? CodeSignature::verifyRecord(file.get(), *signature, &*requirement)
                      : std::nullopt;
    if (!signer) throw HelperError(kChanged);
    asAdministrator(kRegisterScript, {signer->sha256, CodeSignature::sha256Hex(*signature),
                                      CodeSignature::sha256Hex(PrivilegedService::socketUnit()),
                                      CodeSignature::sha256Hex(PrivilegedService::serviceUnit()), kChanged});
}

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
    struct ucred listener {};
    socklen_t length = sizeof(listener);
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &listener, &length) != 0 || listener.uid != 0) {
        throw HelperError(kNoAnswer + "the socket is not served by root");
    }
    // The daemon names itself in its hello; nothing is sent to a program that is not our
    // signed helper.
    std::optional<pid_t> daemon = receiveHello(connection.get());
    if (!daemon) throw HelperError(kNoAnswer + "the connection ended without a reply");
    auto requirement = CodeRequirement::parse(requirement_);
    PeerVerdict verdict = requirement ? checkProcess(*daemon, *requirement) : PeerVerdict::refused;
    if (verdict == PeerVerdict::hidden) {
        verdict = servedByInstalledHelper(*daemon, *requirement) ? PeerVerdict::satisfied : PeerVerdict::refused;
    }
    if (verdict != PeerVerdict::satisfied) {
        throw HelperError(kNoAnswer + "the program behind the socket is not Quillfen's helper");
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

// A process that is not root may not look at a root process's program. It can still see
// that the process runs in our service's control group, which only systemd puts processes
// in, and check the program that service starts: the root-owned copy registering made.
bool PrivilegedHelper::servedByInstalledHelper(pid_t pid, const CodeRequirement& requirement) const {
    platform::UniqueFd pidfd(platform::pidfdOpen(pid));
    if (pidfd.get() < 0) return false;
    const std::string service = "/" + std::string(PrivilegedService::label) + ".service";
    bool inService = false;
    std::ifstream groups("/proc/" + std::to_string(pid) + "/cgroup");
    for (std::string line; std::getline(groups, line);) inService = inService || line.ends_with(service);
    auto signer = CodeSignature::verify(setup_.installDir / "quillfen-privileged");
    return inService && signer && requirement.isSatisfiedBy(*signer) && processAlive(pidfd.get());
}

} // namespace quillfen::privileged::client
