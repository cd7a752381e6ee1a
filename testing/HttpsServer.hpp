#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/TestCa.hpp"

namespace quillfen::testing {

// One answer of the fixture server.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> headers; // e.g. {"Location", url}
    // Announce this Content-Length but send the body as it is: a shorter one, then cut the
    // connection; a longer one, the announced bytes and then the rest as a write of its own.
    std::optional<uint64_t> announce;
    // Send the body without a Content-Length (chunked).
    bool chunked = false;
    // Wait this long before the head is sent (cut short when the server stops).
    std::chrono::milliseconds stall{0};
    // Send the body one byte at a time, this long apart (until the server stops).
    std::chrono::milliseconds drip{0};
    // Serve this file's bytes as the body (streamed).
    std::optional<std::filesystem::path> file;

    static Reply ok(std::string body) {
        Reply r;
        r.body = std::move(body);
        return r;
    }
    static Reply withStatus(int status) {
        Reply r;
        r.status = status;
        return r;
    }
    static Reply redirect(const std::string& location, int status = 302) {
        Reply r = withStatus(status);
        r.headers.emplace_back("Location", location);
        return r;
    }
};

// A request the server received.
struct Seen {
    std::string method;
    std::string target; // path and query as sent
    std::map<std::string, std::string> headers;
};

// An HTTPS server on 127.0.0.1 with a certificate of a test CA. Each target (path and
// query) answers from its script: one reply per request, the last one repeated; an
// unknown target answers 404.
class HttpsServer {
public:
    explicit HttpsServer(const TestCa& ca);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" (or another host name of the same server).
    std::string base(const std::string& host = "127.0.0.1") const;

    void serve(const std::string& target, Reply reply);
    void script(const std::string& target, std::vector<Reply> replies);
    std::vector<Seen> requests() const;
    size_t count(const std::string& target) const;
    void clearRequests();

private:
    struct State;
    std::unique_ptr<State> state_;
    uint16_t port_ = 0;
};

} // namespace quillfen::testing
