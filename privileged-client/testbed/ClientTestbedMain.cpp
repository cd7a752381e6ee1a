// A client of the privileged helper for the tests, which sign it as the app or not:
//   call <socket> select|firstLaunch <app> [requirement]
//                                             one call, to a helper that satisfies the
//                                             requirement (else the one this program's own
//                                             signature asks for); prints "ok" or "failed: <text>"
//   send <socket> <bytes> keep|close         raw bytes; keep prints what came back (and
//                                             "sent" on standard error once they are sent),
//                                             close sends them after the hello and leaves
//   flood <socket> <n>                        n connections opened and dropped
//   hold <socket> <n>                         n connections opened and kept (prints "held"
//                                             on standard error once all are), then prints
//                                             how many got their hello: "hellos <k>"
//   serve <socket> <answer>                   a stand-in helper: greets one connection as
//                                             the daemon does, answers it with the bytes
//                                             and prints what it was sent
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "privileged-client/PrivilegedHelper.hpp"
#include "privileged-protocol/Wire.hpp"

namespace {

int connectTo(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    using namespace quillfen::privileged::client;
    if (argc < 3) return 2;
    std::string mode = argv[1];
    std::string socket = argv[2];
    if (mode == "call" && (argc == 5 || argc == 6)) {
        using quillfen::privileged::PrivilegedService;
        std::string requirement =
            argc == 6 ? argv[5] : PrivilegedService::codeRequirement(PrivilegedService::helperIdentifier).value_or("");
        PrivilegedHelper helper(requirement, HelperSetup{.bundleContents = {}, .socket = socket});
        try {
            if (std::string(argv[3]) == "select") helper.selectXcode(argv[4]);
            else helper.firstLaunch(argv[4]);
            std::printf("ok\n");
        } catch (const HelperError& error) {
            std::printf("failed: %s\n", error.what());
        }
        return 0;
    }
    if (mode == "send" && argc == 5) {
        int fd = connectTo(socket);
        if (fd < 0) return 1;
        std::string bytes = argv[3];
        bool leave = std::string(argv[4]) == "close";
        // One that leaves waits for its hello first: it goes once the daemon has let it in.
        char hello = 0;
        if (leave) (void)!::read(fd, &hello, 1);
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (leave) {
            ::close(fd);
            return 0;
        }
        std::fprintf(stderr, "sent\n");
        std::string got;
        char chunk[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, chunk, sizeof(chunk))) > 0) got.append(chunk, static_cast<size_t>(n));
        std::printf("got:%s\n", got.c_str());
        ::close(fd);
        return 0;
    }
    if (mode == "flood" && argc == 4) {
        int n = std::stoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            int fd = connectTo(socket);
            if (fd >= 0) ::close(fd);
        }
        return 0;
    }
    if (mode == "hold" && argc == 4) {
        std::vector<int> held;
        for (int i = 0; i < std::stoi(argv[3]); ++i) held.push_back(connectTo(socket));
        std::fprintf(stderr, "held\n");
        int hellos = 0;
        for (int fd : held) {
            if (fd >= 0 && quillfen::privileged::receiveHello(fd)) ++hellos;
        }
        std::printf("hellos %d\n", hellos);
        return 0;
    }
    if (mode == "serve" && argc == 4) {
        int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 4) != 0) {
            return 1;
        }
        std::printf("listening\n");
        std::fflush(stdout);
        int fd = ::accept(listener, nullptr, nullptr);
        quillfen::privileged::sendHello(fd);
        std::string got;
        char chunk[4096];
        ssize_t n = 0;
        while (got.find('\n') == std::string::npos && (n = ::read(fd, chunk, sizeof(chunk))) > 0) {
            got.append(chunk, static_cast<size_t>(n));
        }
        std::string answer = argv[3];
        // A client that turned away leaves no reader: no SIGPIPE for that.
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
        std::printf("got:%s", got.c_str());
        return 0;
    }
    return 2;
}
