/*
 * Turns the socket's hello, request and reply into bytes and back. The hello travels as a single
 * byte with credentials in ancillary data, and the two sides share one message layout for it.
 * Requests and replies are compact JSON lines; the encoders add the line feed, while the decoders
 * expect it already removed and answer none for input of another shape.
 */
#include "privileged-protocol/Wire.hpp"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace quillfen::privileged {

namespace {

constexpr std::string_view kSelect = "selectXcodeWithApp:reply:";
constexpr std::string_view kFirstLaunch = "firstLaunchWithApp:reply:";

} // namespace

namespace {

// One byte with room for one set of credentials beside it.
struct HelloMessage {
    HelloMessage() {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
    }
    // The message header points at this object's own byte and control buffer, so a copy would
    // still refer to the original's.
    HelloMessage(const HelloMessage&) = delete;
    HelloMessage& operator=(const HelloMessage&) = delete;

    char byte = '\n';
    iovec data{.iov_base = &byte, .iov_len = 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr message{};
};

} // namespace

bool sendHello(int connection) {
    HelloMessage hello;
    cmsghdr* header = CMSG_FIRSTHDR(&hello.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(ucred));
    ucred credentials{.pid = ::getpid(), .uid = ::geteuid(), .gid = ::getegid()};
    std::memcpy(CMSG_DATA(header), &credentials, sizeof(credentials));
    for (;;) {
        // MSG_NOSIGNAL makes a connection the other side has closed a failed send, not a SIGPIPE
        // that could end the process.
        ssize_t n = ::sendmsg(connection, &hello.message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

std::optional<pid_t> receiveHello(int connection) {
    int on = 1;
    // The kernel attaches a sender's credentials on receipt only while this option is on, so it
    // has to come before recvmsg.
    if (::setsockopt(connection, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) return std::nullopt;
    HelloMessage hello;
    // The constructor presets the line feed that is expected here; clearing it means a match can
    // only come from the received byte.
    hello.byte = 0;
    ssize_t n = 0;
    do {
        n = ::recvmsg(connection, &hello.message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // A closed connection gives n == 0. MSG_CTRUNC means more ancillary data came than the buffer
    // holds, which a plain hello never causes.
    if (n != 1 || hello.byte != '\n' || (hello.message.msg_flags & MSG_CTRUNC) != 0) return std::nullopt;
    for (cmsghdr* header = CMSG_FIRSTHDR(&hello.message); header; header = CMSG_NXTHDR(&hello.message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
            header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof(credentials));
            // The kernel reports pid 0 for a sender that this process's pid namespace cannot see,
            // and such a pid names nobody.
            if (credentials.pid > 0) return credentials.pid;
        }
    }
    return std::nullopt;
}

std::string encodeRequest(const Request& request) {
    nlohmann::json line = {{"method", request.method == Method::selectXcode ? kSelect : kFirstLaunch},
                           {"app", request.app}};
    // dump() would throw on ill-formed UTF-8; the replace handler writes U+FFFD instead. Line
    // feeds inside strings are escaped, so the appended one is the only one in the line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<Request> decodeRequest(std::string_view line) {
    if (line.size() > kMaxLine) return std::nullopt;
    // With exceptions off, a syntax error gives a discarded value, which is_object() turns down
    // below.
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object() || json.size() != 2) return std::nullopt;
    auto method = json.find("method");
    auto app = json.find("app");
    if (method == json.end() || app == json.end() || !method->is_string() || !app->is_string()) return std::nullopt;
    const auto& name = method->get_ref<const std::string&>();
    Request request;
    if (name == kSelect) request.method = Method::selectXcode;
    else if (name == kFirstLaunch) request.method = Method::firstLaunch;
    else return std::nullopt;
    request.app = app->get<std::string>();
    return request;
}

std::string encodeReply(const std::optional<std::string>& failure) {
    nlohmann::json line = {{"reply", failure ? nlohmann::json(*failure) : nlohmann::json(nullptr)}};
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::optional<std::string>> decodeReply(std::string_view line) {
    if (line.size() > kMaxLine) return std::nullopt;
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object() || json.size() != 1) return std::nullopt;
    auto reply = json.find("reply");
    if (reply == json.end()) return std::nullopt;
    // The inner none says the step succeeded; the plain nullopt returned elsewhere is the outer
    // none, for a line that is no reply.
    if (reply->is_null()) return std::optional<std::string>();
    if (!reply->is_string()) return std::nullopt;
    return std::optional<std::string>(reply->get<std::string>());
}

} // namespace quillfen::privileged
