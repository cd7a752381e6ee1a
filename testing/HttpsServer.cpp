/*
 * Runs an HTTPS server on the loopback address that answers from scripts and records the requests
 * it gets. A handler logs each request, takes the next scripted reply for its target and sends it
 * plainly or in a deliberately awkward way: late, byte by byte, cut short, too long or chunked.
 * Handlers run on the server's threads while the test calls in from its own, so scripts, counters
 * and the log share one mutex. Waits inside replies go through a Stopper, which lets shutdown
 * interrupt them.
 */
#include "testing/HttpsServer.hpp"

#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillfen::testing {

namespace {

// Stalls and drips end when the server stops.
struct Stopper {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;

    // Waits the time, or less when the server stops; false when it stops.
    bool pause(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value, so a stop is noticed even if it came before the
        // wait began, and a spurious wakeup does not end the pause early.
        return !stopped.wait_for(lock, time, [&] { return stopping; });
    }
    void stop() {
        {
            // Changed under the mutex so that a pause between checking the flag and going to sleep
            // cannot miss the notification.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        stopped.notify_all();
    }
};

} // namespace

struct HttpsServer::State {
    explicit State(const TestCa& ca) : server(ca.certFile().c_str(), ca.keyFile().c_str()) {}
    httplib::SSLServer server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<Reply>> scripts;
    std::map<std::string, size_t> served;
    std::vector<Seen> seen;
    Stopper stopper;

    // Returns a copy, so the lock is released before the reply is sent and a slow answer does not
    // hold up other requests. A target without a script gets 404.
    Reply next(const std::string& target) {
        std::lock_guard lock(mutex);
        auto it = scripts.find(target);
        if (it == scripts.end() || it->second.empty()) {
            return Reply::withStatus(404);
        }
        size_t n = served[target]++;
        // The last reply repeats: with two replies, requests 0, 1 and 2 get replies 0, 1 and 1.
        return it->second[std::min(n, it->second.size() - 1)];
    }
};

namespace {

// Tries the forms in a fixed order: file, drip, announce, chunked, then plain body. The first one
// set wins, so a reply with both a file and a drip is sent as a plain file. Stall, status and
// headers apply to all of them.
void answer(Stopper& stopper, const Reply& reply, httplib::Response& res) {
    if (reply.stall.count() > 0) {
        // The result is ignored: when the server stops, the stall just ends early and the reply
        // goes on.
        stopper.pause(reply.stall);
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
        res.set_header(name, value);
    }
    if (reply.file) {
        auto path = *reply.file;
        auto size = std::filesystem::file_size(path);
        // Both callbacks below share the handle; the second one closes it when the library is done
        // with the response.
        auto in = std::make_shared<FILE*>(std::fopen(path.c_str(), "rb"));
        res.set_content_provider(
            size, reply.contentType,
            [in](size_t offset, size_t length, httplib::DataSink& sink) {
                // One 256 KiB buffer per server thread, reused between calls. A call may send less
                // than length; the library asks again from the new offset.
                static thread_local std::vector<char> buffer(256 * 1024);
                std::fseek(*in, static_cast<long>(offset), SEEK_SET);
                size_t n = std::fread(buffer.data(), 1, std::min(length, buffer.size()), *in);
                return n > 0 && sink.write(buffer.data(), n);
            },
            [in](bool) { std::fclose(*in); });
        return;
    }
    if (reply.drip.count() > 0) {
        auto body = std::make_shared<std::string>(reply.body);
        res.set_content_provider(body->size(), reply.contentType,
                                 [body, &stopper, drip = reply.drip](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Sends one byte per call after each pause. A stop makes
                                     // pause return false, which fails the provider and ends the
                                     // response.
                                     return stopper.pause(drip) && sink.write(body->data() + offset, 1);
                                 });
        return;
    }
    // Announces a length that may differ from the body's. With 10 announced and 4 bytes of body,
    // the 4 are sent and the next call fails, leaving the client 6 short. With 4 announced and 10
    // in the body, the other 6 follow the complete answer.
    if (reply.announce) {
        auto body = std::make_shared<std::string>(reply.body);
        auto announced = static_cast<size_t>(*reply.announce);
        res.set_content_provider(announced, reply.contentType,
                                 [body, announced](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= body->size()) {
                                         return false; // cut the connection short
                                     }
                                     if (body->size() > announced) {
                                         // The excess arrives after the answer the client reads.
                                         return sink.write(body->data(), announced) &&
                                                sink.write(body->data() + announced, body->size() - announced);
                                     }
                                     size_t n = std::min(length, body->size() - offset);
                                     return sink.write(body->data() + offset, n);
                                 });
        return;
    }
    if (reply.chunked) {
        auto body = std::make_shared<std::string>(reply.body);
        res.set_chunked_content_provider(reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            // Chunks hold at most 64 KiB: a body of 100 KiB goes out as 64 and then 36.
            size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
            return sink.write(body->data() + offset, n);
        });
        return;
    }
    res.set_content(reply.body, reply.contentType);
}

} // namespace

HttpsServer::HttpsServer(const TestCa& ca) : state_(std::make_unique<State>(ca)) {
    if (!state_->server.is_valid()) {
        throw std::runtime_error("the fixture HTTPS server could not load its certificate");
    }
    // Captures the raw State pointer, which stays valid because the destructor joins the server
    // thread before state_ is released.
    auto handler = [state = state_.get()](const httplib::Request& req, httplib::Response& res) {
        Seen seen{req.method, req.target, {}};
        for (const auto& [name, value] : req.headers) {
            seen.headers[name] = value;
        }
        {
            std::lock_guard lock(state->mutex);
            // Logged before the reply is sent, so a client that has its answer can already find
            // the request in requests().
            state->seen.push_back(seen);
        }
        // The reply goes out as scripted: the library would otherwise cut it to the
        // request's Range itself, and resuming clients are what the tests examine.
        const_cast<httplib::Request&>(req).ranges.clear();
        answer(state->stopper, state->next(req.target), res);
    };
    state_->server.Get(".*", handler);
    state_->server.Post(".*", handler);
    state_->server.set_keep_alive_max_count(100);
    // Binds before the thread starts, so the port the system picked is known when the constructor
    // returns.
    int port = state_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("the fixture HTTPS server could not listen");
    }
    port_ = static_cast<uint16_t>(port);
    state_->thread = std::thread([state = state_.get()] { state->server.listen_after_bind(); });
    // stop() does nothing until the loop runs, so wait for it.
    while (!state_->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpsServer::~HttpsServer() {
    // Must come before the join: a handler still in a stall or drip would otherwise keep the
    // server thread waiting for it.
    state_->stopper.stop();
    state_->server.stop();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

std::string HttpsServer::base(const std::string& host) const { return "https://" + host + ":" + std::to_string(port_); }

// A script of one reply, which next() repeats for every request to the target.
void HttpsServer::serve(const std::string& target, Reply reply) { script(target, {std::move(reply)}); }

void HttpsServer::script(const std::string& target, std::vector<Reply> replies) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[target] = std::move(replies);
    // Resets the position, so a replaced script starts at its first reply.
    state_->served[target] = 0;
}

std::vector<Seen> HttpsServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->seen;
}

size_t HttpsServer::count(const std::string& target) const {
    std::lock_guard lock(state_->mutex);
    size_t n = 0;
    for (const auto& seen : state_->seen) {
        n += seen.target == target ? 1 : 0;
    }
    return n;
}

// Empties the log but leaves the script positions alone, so the next request continues where its
// script was.
void HttpsServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->seen.clear();
}

} // namespace quillfen::testing
