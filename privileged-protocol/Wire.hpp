#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The protocol on the daemon's socket. A caller the daemon lets in first gets a hello: one
// line feed carrying the daemon's credentials (SCM_CREDENTIALS), since with socket
// activation the socket's own peer credentials name systemd, not the daemon. Then one
// request line from the client, one reply line from the daemon, and the connection
// ends. Each line is a JSON object and a line feed.
//   request: {"method":"selectXcodeWithApp:reply:","app":"/Applications/Xcode.app"}
//   reply:   {"reply":null} on success, {"reply":"<text for people>"} on failure
namespace quillfen::privileged {

// Sends the hello with this process's credentials; false when it could not.
bool sendHello(int connection);
// The pid the hello names; none when the connection ended or sent anything else first.
// The kernel vouches for the pid of a sender that is not root; root is trusted anyway.
std::optional<pid_t> receiveHello(int connection);

enum class Method { selectXcode, firstLaunch };

struct Request {
    Method method = Method::selectXcode;
    std::string app;
};

// A longer line is not ours: the daemon drops the connection.
inline constexpr size_t kMaxLine = 64 * 1024;

std::string encodeRequest(const Request& request);
// A line without its line feed; none for anything but a request with exactly its two fields.
std::optional<Request> decodeRequest(std::string_view line);

// None is success.
std::string encodeReply(const std::optional<std::string>& failure);
// A line without its line feed; the outer none when it is not a reply.
std::optional<std::optional<std::string>> decodeReply(std::string_view line);

} // namespace quillfen::privileged
