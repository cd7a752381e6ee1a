/*
 * Exercises the HTTP client against a local HTTPS server with its own certificate authority. A
 * test scripts replies for a target, calls the client, then checks three things: the returned
 * value or error text, the number of requests the server saw, and the pauses the client asked for.
 * Pauses are recorded rather than waited out, so retry tests stay quick, while timeout tests use
 * real stalls of a few seconds. A small TCP relay adds slow connection setup where that matters.
 * The last test checks text helpers and needs no server.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// This program opens libcurl too: it takes the programs' address checker options.
#include "runtimes/src/AddressCheckOptions.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using quillfen::runtimes::testkit::failure;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using std::chrono::milliseconds;

namespace {

class Http : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Declaration order matters here: the authority keeps its files under the temporary home and
    // the server takes its certificate from the authority, so they are built in this sequence and
    // destroyed in reverse.
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    // The pauses the client asked for, in order. An empty list after a failure means that the
    // error was treated as final; a test that runs several cases clears it between them.
    std::vector<milliseconds> slept;

    HttpClient::Options options(std::optional<std::string> token = std::nullopt) {
        HttpClient::Options o;
        o.githubToken = std::move(token);
        // The port is part of the API host, so a URL for the same server under the name localhost
        // is a different host to the client.
        o.apiHost = "127.0.0.1:" + std::to_string(server.port());
        o.caFile = ca.caFile().string();
        o.caPath = "";
        // Short enough to test a timeout, and the number the stall and relay tests are built
        // around: they hold for 3500 and 3000 ms.
        o.timing.head = milliseconds(2000);
        // The callback keeps a pointer to the fixture, so a client made from these options must
        // not outlive the test.
        o.sleep = [this](milliseconds d) { slept.push_back(d); };
        return o;
    }
    std::string url(const std::string& target) { return server.base() + target; }
};

// A TCP relay on 127.0.0.1 to a port there that holds each connection for a while before
// it passes bytes both ways: a connection whose setup (and TLS handshake) is slow.
class SlowRelay {
public:
    // Binds to port 0, so the kernel picks a free port and getsockname reads it back into the same
    // address. Listening starts before the thread does, so a caller can connect as soon as the
    // constructor returns.
    SlowRelay(uint16_t target, milliseconds hold) : target_(target), hold_(hold) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("the relay cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowRelay() {
        // The flag is set before the shutdown, which wakes the thread blocked in accept4. The
        // other order could let a woken loop look at a flag that is still false.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        // Joining comes before closing the listener, so its descriptor number cannot be reused
        // while the thread may still call accept on it.
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    // Gives each connection its own thread, so one being held does not delay the next. The threads
    // are joined before returning, so once the destructor has joined this one, no connection is
    // still being served.
    void serve() {
        std::vector<std::thread> pipes;
        while (!stop_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                break;
            }
            pipes.emplace_back([this, client] { pass(client); });
        }
        for (auto& pipe : pipes) {
            pipe.join();
        }
    }
    void pass(int client) {
        // The kernel has already completed the TCP connection by now, so the client sees a
        // successful connect and then waits for an answer to its TLS handshake.
        std::this_thread::sleep_for(hold_);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(target_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            for (bool open = true; open && !stop_;) {
                // The 100 ms limit makes the loop look at the stop flag regularly even when
                // neither side sends anything.
                if (::poll(ends, 2, 100) <= 0) {
                    continue;
                }
                for (int i = 0; i < 2 && open; ++i) {
                    // Any event counts, not just readable data: a hang-up or an error also leads
                    // to a read, which then returns zero or less and ends the loop.
                    if (ends[i].revents != 0) {
                        const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
                        // Entry 1 - i is the opposite end. End of stream, an error or a short
                        // write in either direction ends the relay for both.
                        open = n > 0 && ::write(ends[1 - i].fd, buffer, static_cast<size_t>(n)) == n;
                    }
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    uint16_t target_;
    milliseconds hold_;
    int listener_ = -1;
    uint16_t port_ = 0;
    // Atomic because the destroying thread sets it while the accept thread and the connection
    // threads read it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Three pauses lie between four attempts, so a list equal to this one means that the client used
// up its retries.
const std::vector<milliseconds> kAllPauses{milliseconds(200), milliseconds(1000), milliseconds(4000)};

// Runs a table of status sequences through one client. An empty error with no body, as for 404,
// means that the call succeeds and reports that there is nothing there.
TEST_F(Http, RetriesTransientStatusesWithThePausesAndGivesUp) {
    struct Case {
        std::string name;
        std::vector<int> statuses;
        std::optional<std::string> body;
        std::string error;
        size_t attempts;
        std::vector<milliseconds> pauses;
    };
    // A single status with four attempts relies on the server repeating its last scripted reply.
    // The 5xx, 429 and 408 cases are retried; 403, 404 and 304 end after one request.
    const std::vector<Case> cases = {
        {"500 twice then 200", {500, 500, 200}, "hello", "", 3, {milliseconds(200), milliseconds(1000)}},
        {"500 four times", {500}, std::nullopt, "fetching URL: HTTP 500", 4, kAllPauses},
        {"429 then 200", {429, 200}, "hello", "", 2, {milliseconds(200)}},
        {"408 four times", {408}, std::nullopt, "fetching URL: HTTP 408", 4, kAllPauses},
        {"403 once", {403}, std::nullopt, "fetching URL: HTTP 403", 1, {}},
        {"404 once, none", {404}, std::nullopt, "", 1, {}},
        {"301 without redirect target is an error", {304}, std::nullopt, "fetching URL: HTTP 304", 1, {}},
    };
    HttpClient client(options());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate target for each case keeps the server's request count from mixing with that
        // of earlier cases.
        std::string target = "/status/" + std::to_string(n++);
        std::vector<qtest::Reply> replies;
        for (int status : c.statuses) {
            auto reply = qtest::Reply::ok("hello");
            reply.status = status;
            replies.push_back(reply);
        }
        server.script(target, replies);
        slept.clear();
        std::optional<std::string> body;
        std::string error = failure([&] { body = http::getText(client, url(target)); });
        if (!c.error.empty()) {
            std::string expected = c.error;
            // The server's port is known only at run time, so the table holds the word URL and the
            // real address is put in here.
            expected.replace(expected.find("URL"), 3, url(target));
            EXPECT_EQ(error, expected);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(body, c.body);
        }
        EXPECT_EQ(server.count(target), c.attempts);
        EXPECT_EQ(slept, c.pauses);
    }
}

TEST_F(Http, StatusErrorStaysRecognisableUnderContext) {
    HttpClient client(options());
    // Uses 410 because 404 has a meaning of its own in getText. The kind and the code must survive
    // the "fetching" text added around the error, since callers decide by them and not by the
    // message.
    server.serve("/gone", qtest::Reply::withStatus(410));
    try {
        http::getBytes(client, url("/gone"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::HttpStatus);
        EXPECT_EQ(e.httpStatusCode(), 410);
        EXPECT_FALSE(http::isRetryable(e));
    }
}

TEST_F(Http, RefusesNonHttpsBeforeSendingAnything) {
    HttpClient client(options());
    // The scheme is compared exactly, so upper-case HTTPS is refused too. The last URL carries a
    // user and password, and the expected message repeats it in redacted form both times.
    for (std::string bad : {"http://127.0.0.1:1/x", "HTTPS://127.0.0.1:1/x", "ftp://user:pw@host/x"}) {
        SCOPED_TRACE(bad);
        std::string expected = "fetching " + http::redactUrl(bad) + ": refusing a non-HTTPS URL: " + http::redactUrl(bad);
        EXPECT_EQ(failure([&] { http::getText(client, bad); }), expected);
    }
    EXPECT_TRUE(slept.empty());
}

// The redirect leads to the same server's port over plain HTTP. A single request and the refusal
// text show that the client neither follows it nor tries again.
TEST_F(Http, RedirectToPlainHttpIsAFinalClientError) {
    HttpClient client(options());
    server.serve("/to-http", qtest::Reply::redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/x"));
    std::string error = failure([&] { http::getText(client, url("/to-http")); });
    EXPECT_EQ(error, "fetching " + url("/to-http") + ": refusing a redirect to a non-HTTPS URL");
    EXPECT_EQ(server.count("/to-http"), 1u);
}

TEST_F(Http, BytesPastAnAnswersContentLengthAreNoRedirect) {
    HttpClient client(options());
    auto longer = qtest::Reply::ok(std::string(100, 'a') + "more than was announced");
    // The announced length is smaller than the body, so 22 bytes stay unread on the connection
    // that the client reuses for the next request.
    longer.announce = 100;
    server.serve("/longer", longer);
    server.serve("/next", qtest::Reply::ok("next"));
    EXPECT_EQ(http::getText(client, url("/longer")), std::optional<std::string>(std::string(100, 'a')));
    // The next answer on that connection starts with the excess: not HTTP, and no redirect.
    std::string error = failure([&] { http::getText(client, url("/next")); });
    // The words after "protocol error" are libcurl's own: without a status line it takes the bytes
    // for an HTTP/0.9 answer.
    EXPECT_EQ(error, "fetching " + url("/next") + ": protocol error: Received HTTP/0.9 when not allowed");
    EXPECT_TRUE(slept.empty()) << "a protocol error is final";
}

TEST_F(Http, FollowsRedirectsUpToTen) {
    HttpClient client(options());
    // Targets 0 to 10 each redirect to the next one. Starting at hop1 takes ten redirects to reach
    // hop11, which is allowed; starting at hop0 takes eleven, which is one too many.
    for (int i = 0; i < 11; ++i) {
        server.serve("/hop" + std::to_string(i), qtest::Reply::redirect(url("/hop" + std::to_string(i + 1))));
    }
    server.serve("/hop11", qtest::Reply::ok("end"));
    EXPECT_EQ(http::getText(client, url("/hop1")), std::optional<std::string>("end"));
    EXPECT_EQ(failure([&] { http::getText(client, url("/hop0")); }),
              "fetching " + url("/hop0") + ": too many redirects");
}

// Three kinds of request are compared: one to the API host, one that starts there and is
// redirected to another host name, and one straight to that other name. The token may appear on
// the first two initial requests but not on the redirected one or the last.
TEST_F(Http, TokenGoesOnlyToTheApiHostAndNotAcrossARedirect) {
    HttpClient client(options("secret-token"));
    const std::string api = url("/repos/o/r/releases?per_page=100&page=1");
    // localhost is the same server under another host name: not the API host.
    server.serve("/repos/o/r/bounce", qtest::Reply::redirect(server.base("localhost") + "/landing"));
    server.serve("/landing", qtest::Reply::ok("[]"));
    server.serve("/repos/o/r/releases?per_page=100&page=1", qtest::Reply::ok("[]"));
    server.serve("/asset", qtest::Reply::ok("x"));

    EXPECT_TRUE(http::githubList(client, "o", "r").empty());
    http::getText(client, url("/repos/o/r/bounce"));
    http::getText(client, server.base("localhost") + "/asset");

    // Maps each target to the header's value, or to nothing if the header was absent. Reading with
    // at() also proves that the request arrived, because a missing target throws.
    std::map<std::string, std::optional<std::string>> auth;
    std::map<std::string, std::optional<std::string>> version;
    for (const auto& seen : server.requests()) {
        auto a = seen.headers.find("Authorization");
        auth[seen.target] = a == seen.headers.end() ? std::nullopt : std::optional(a->second);
        auto v = seen.headers.find("X-GitHub-Api-Version");
        version[seen.target] = v == seen.headers.end() ? std::nullopt : std::optional(v->second);
        EXPECT_EQ(seen.headers.at("User-Agent"), "quillfen-runtimes/0.1.0");
        EXPECT_EQ(seen.headers.at("Accept-Encoding"), "identity");
    }
    EXPECT_EQ(auth.at("/repos/o/r/releases?per_page=100&page=1"), "Bearer secret-token");
    EXPECT_EQ(version.at("/repos/o/r/releases?per_page=100&page=1"), "2022-11-28");
    EXPECT_EQ(auth.at("/repos/o/r/bounce"), "Bearer secret-token");
    EXPECT_EQ(auth.at("/landing"), std::nullopt);
    EXPECT_EQ(auth.at("/asset"), std::nullopt);
    // The first request came from githubList, which asks for GitHub's own media type.
    EXPECT_EQ(server.requests().front().headers.at("Accept"), "application/vnd.github+json");

    EXPECT_TRUE(http::isGithubApi(client, url("/repos/x")));
    // The bare base URL has no path, and such a URL does not count as an API address even though
    // the host matches.
    EXPECT_FALSE(http::isGithubApi(client, url("")));
    EXPECT_FALSE(http::isGithubApi(client, server.base("localhost") + "/repos/x"));
}

// An unset, empty, blank or undecodable variable gives no token. A usable value is kept exactly as
// it is, including the spaces around it.
TEST_F(Http, TokenComesFromTheEnvironmentUnlessBlankOrNotUtf8) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> token;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                           {"", std::nullopt},
                                           {" \t", std::nullopt},
                                           {"\xff\xfe", std::nullopt},
                                           {" tok ", " tok "}}) {
        home.setEnv("GITHUB_TOKEN", c.value);
        EXPECT_EQ(HttpClient::create(home.paths())->options().githubToken, c.token);
    }
}

fs::path tempFile(qtest::TempHome& home, const std::string& name) { return home.root() / name; }

// Sends the same 1000 bytes with a known length and in chunks without one, because the cap is
// enforced at different moments: before the body in the first case, while reading in the second.
TEST_F(Http, DownloadCapIsExactAndOneByteOverIsRefused) {
    HttpClient client(options());
    const std::string body(1000, 'a');
    server.serve("/announced", qtest::Reply::ok(body));
    auto chunked = qtest::Reply::ok(body);
    chunked.chunked = true;
    server.serve("/chunked", chunked);
    auto ignore = [](uint64_t, bool, uint64_t) {};

    // A body of exactly the cap is accepted. The hash from this run is compared with the chunked
    // one at the end, so both paths must deliver the same bytes.
    auto exact = http::downloadToFile(client, url("/announced"), tempFile(home, "a"), 1000, ignore);
    EXPECT_EQ(exact.size, 1000u);
    EXPECT_EQ(exact.sha256, "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");

    fs::path over = tempFile(home, "over");
    // A cap of 999 bytes is less than one mebibyte, which is why the message says 0 MiB.
    EXPECT_EQ(failure([&] { http::downloadToFile(client, url("/announced"), over, 999, ignore); }),
              "fetching " + url("/announced") + ": the download is larger than 0 MiB");
    EXPECT_FALSE(fs::exists(over)) << "an announced length over the cap touches no file";

    std::vector<std::pair<uint64_t, bool>> calls;
    fs::path streamed = tempFile(home, "streamed");
    EXPECT_EQ(failure([&] {
                  http::downloadToFile(client, url("/chunked"), streamed, 999,
                                         [&](uint64_t done, bool known, uint64_t) { calls.emplace_back(done, known); });
              }),
              "fetching " + url("/chunked") + ": the download is larger than 0 MiB");
    // The partial file is still there after the refusal, so a caller that must not keep it has to
    // remove it.
    EXPECT_EQ(fs::file_size(streamed), 1000u) << "cap + 1 bytes are written before the refusal";
    ASSERT_FALSE(calls.empty());
    // With no announced length the progress callback is told that the total is unknown.
    EXPECT_FALSE(calls.back().second);
    EXPECT_EQ(server.count("/chunked"), 1u) << "the cap is final";

    auto chunkedExact = http::downloadToFile(client, url("/chunked"), tempFile(home, "ce"), 1000, ignore);
    EXPECT_EQ(chunkedExact.sha256, exact.sha256);
}

// The reply announces 600 MiB but holds one byte, so the refusal must come from the announced
// length alone. The second cap, 3 << 19, is 1,572,864 bytes or 1.5 MiB, and is shown as 1 MiB.
TEST_F(Http, CapMessageRoundsMebibytesDown) {
    HttpClient client(options());
    auto big = qtest::Reply::ok("x");
    big.announce = 600ull * 1024 * 1024;
    server.serve("/big", big);
    auto ignore = [](uint64_t, bool, uint64_t) {};
    EXPECT_EQ(failure([&] { http::downloadToFile(client, url("/big"), tempFile(home, "b"), 512ull << 20, ignore); }),
              "fetching " + url("/big") + ": the download is larger than 512 MiB");
    EXPECT_EQ(failure([&] { http::downloadToFile(client, url("/big"), tempFile(home, "b"), 3ull << 19, ignore); }),
              "fetching " + url("/big") + ": the download is larger than 1 MiB");
}

TEST_F(Http, DownloadEndedEarlyIsRetriedFromNothing) {
    HttpClient client(options());
    // Announces 1000 bytes and delivers 600, which the client must treat as a broken transfer and
    // not as a short file.
    auto cut = qtest::Reply::ok(std::string(600, 'b'));
    cut.announce = 1000;
    server.script("/cut", {cut, qtest::Reply::ok(std::string(1000, 'c'))});
    fs::path file = tempFile(home, "cut");
    std::vector<uint64_t> progress;
    auto result = http::downloadToFile(client, url("/cut"), file, 4096,
                                         [&](uint64_t done, bool known, uint64_t total) {
                                             EXPECT_TRUE(known);
                                             EXPECT_EQ(total, 1000u);
                                             progress.push_back(done);
                                         });
    EXPECT_EQ(result.size, 1000u);
    // Holding nothing but the second reply's letters proves that the file was started afresh;
    // appending would have left 1600 bytes, the first 600 of them from the failed attempt.
    EXPECT_EQ(qtest::readFile(file), std::string(1000, 'c'));
    EXPECT_EQ(server.count("/cut"), 2u);
    EXPECT_EQ(slept, std::vector<milliseconds>{milliseconds(200)});
    EXPECT_EQ(progress.back(), 1000u);

    server.serve("/always-cut", cut);
    EXPECT_EQ(failure([&] {
                  http::downloadToFile(client, url("/always-cut"), file, 4096, [](uint64_t, bool, uint64_t) {});
              }),
              "fetching " + url("/always-cut") + ": download ended early");
    // An early end counts as transient, so a server that always cuts the body off is asked four
    // times before the error is reported.
    EXPECT_EQ(server.count("/always-cut"), 4u);
}

TEST_F(Http, DownloadOf404IsNotPublished) {
    HttpClient client(options());
    // A missing download is an error here, unlike in getText, where 404 gives an empty result. It
    // is not retried.
    EXPECT_EQ(failure([&] {
                  http::downloadToFile(client, url("/none"), tempFile(home, "n"), 10, [](uint64_t, bool, uint64_t) {});
              }),
              "fetching " + url("/none") + ": the download is not published (404)");
    EXPECT_EQ(server.count("/none"), 1u);
}

TEST_F(Http, StalledHeadTimesOutAndIsRetried) {
    HttpClient client(options());
    auto stalled = qtest::Reply::ok("late");
    // Longer than the 2000 ms head limit from the fixture's options, so the first attempt times
    // out and the second gets the prompt reply.
    stalled.stall = milliseconds(3500);
    server.script("/stall", {stalled, qtest::Reply::ok("prompt")});
    EXPECT_EQ(http::getText(client, url("/stall")), std::optional<std::string>("prompt"));
    EXPECT_EQ(slept, std::vector<milliseconds>{milliseconds(200)});
}

TEST_F(Http, BodyLimitAndJsonErrors) {
    HttpClient client(options());
    server.serve("/json", qtest::Reply::ok("{\"a\":1}"));
    server.serve("/notjson", qtest::Reply::ok("{"));
    // localhost is not the API host, so plain JSON is asked for.
    EXPECT_EQ(http::getJson(client, server.base("localhost") + "/json")["a"], 1);
    // Only the start is compared, since the rest of the message is the JSON parser's own wording.
    EXPECT_TRUE(failure([&] { http::getJson(client, url("/notjson")); })
                    .starts_with("reading the JSON from " + url("/notjson") + ": "));
    EXPECT_EQ(failure([&] { http::getJson(client, url("/missing")); }),
              "fetching " + url("/missing") + ": not found (404)");
    EXPECT_EQ(server.requests().front().headers.at("Accept"), "application/json");

    http::Request request;
    request.url = url("/json");
    // The body is seven bytes and the limit three. Calling send() directly gives the plain error
    // without the "fetching" text that the helper functions put in front.
    EXPECT_EQ(failure([&] { client.send(request, 3); }), "the response body is larger than request limit: 3");
}

TEST_F(Http, PostAndPerRequestRedirectLimit) {
    HttpClient client(options());
    server.serve("/post", qtest::Reply::redirect("/elsewhere", 303));
    http::Request request;
    request.method = "POST";
    request.url = url("/post");
    // With a limit of zero the client hands back the redirect itself, status and location
    // included, instead of failing with "too many redirects".
    request.maxRedirects = 0;
    auto response = client.send(request, 1024);
    EXPECT_EQ(response.status, 303);
    EXPECT_EQ(response.header("location"), std::optional<std::string>("/elsewhere"));
    EXPECT_EQ(server.requests().back().method, "POST");
}

// Builds one page of a release list with tags numbered from start, so a test can tell from the
// last tag whether pages were joined in order. The extra field checks that unknown members are
// passed over.
std::string releasesPage(size_t count, size_t start) {
    nlohmann::json page = nlohmann::json::array();
    for (size_t i = 0; i < count; ++i) {
        page.push_back({{"tag_name", "v" + std::to_string(start + i)}, {"ignored", {1, 2}}});
    }
    return page.dump();
}

// A page with fewer than 100 entries ends the listing. With 101 releases the second page has one
// entry; with exactly 100 a second, empty page is needed to know that the list is complete. At
// 5000 the fiftieth page is still full, and the client gives up without asking for another.
TEST_F(Http, GithubListPagesUntilAShortPage) {
    HttpClient client(options());
    auto page = [](int n) { return "/repos/o/r/releases?per_page=100&page=" + std::to_string(n); };
    struct Case {
        size_t total;
        size_t pagesFetched;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{{101, 2, ""},
                                           {100, 2, ""},
                                           {0, 1, ""},
                                           {5000, 50, "o/r lists more than 5000 releases; refusing to guess which are current"}}) {
        SCOPED_TRACE(c.total);
        server.clearRequests();
        // Page 51 is served as well, so a client that went too far would get an answer and show up
        // in the request count. For 101 releases page 2 starts at 100 and holds min(100, 1) = 1
        // entry.
        for (int n = 1; n <= 51; ++n) {
            size_t start = (n - 1) * 100;
            // The comparison comes first because the values are unsigned: subtracting a start
            // beyond the total would wrap round to a huge number.
            size_t count = start >= c.total ? 0 : std::min<size_t>(100, c.total - start);
            server.serve(page(n), qtest::Reply::ok(releasesPage(count, start)));
        }
        std::vector<GhRelease> list;
        std::string error = failure([&] { list = http::githubList(client, "o", "r"); });
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            ASSERT_EQ(list.size(), c.total);
            if (c.total > 0) {
                EXPECT_EQ(list.back().tagName, "v" + std::to_string(c.total - 1));
            }
        }
        EXPECT_EQ(server.requests().size(), c.pagesFetched);
    }
    // A release without a tag name fails the whole listing, even when it is marked as a draft.
    server.serve(page(1), qtest::Reply::ok("[{\"draft\":true}]"));
    EXPECT_EQ(failure([&] { http::githubList(client, "o", "r"); }),
              "reading the JSON from " + url(page(1)) + ": missing field `tag_name`");
    // A missing repository is reported as an error and not as an empty list.
    server.serve(page(1), qtest::Reply::withStatus(404));
    EXPECT_EQ(failure([&] { http::githubList(client, "o", "r"); }), "fetching " + url(page(1)) + ": not found (404)");
}

TEST_F(Http, TrustIgnoresTheEnvironment) {
    // The client trusts only the anchors it was given: the usual variables that point
    // OpenSSL or curl at other certificates change nothing.
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
        home.setEnv(name, name == std::string("SSL_CERT_DIR") ? ca.caFile().parent_path().string()
                                                              : ca.caFile().string());
    }
    // This client is given the system's certificates, while the environment points to the test
    // authority. If the variables had any effect, the connection below would succeed.
    auto o = options();
    o.caFile = "/etc/ssl/certs/ca-certificates.crt";
    o.caPath = "/etc/ssl/certs";
    HttpClient shipped(o);
    server.serve("/x", qtest::Reply::ok("x"));
    std::string error = failure([&] { http::getText(shipped, url("/x")); });
    EXPECT_TRUE(error.starts_with("fetching " + url("/x") + ": TLS failed")) << error;
    EXPECT_TRUE(slept.empty()) << "a TLS failure is final";
    // The control: the same server and URL work once the test authority is passed through the
    // options, so the earlier failure was a matter of trust.
    HttpClient trusting(options());
    EXPECT_EQ(http::getText(trusting, url("/x")), std::optional<std::string>("x"));
}

// The head's limit counts from the request: a connection slower to set up than that limit
// is no timeout, while a server that keeps the head back longer still is one.
TEST_F(Http, TheHeadsLimitStartsWhenTheRequestIsSent) {
    // The relay holds the connection for 3000 ms, longer than the 2000 ms head limit. It passes
    // the TLS bytes through untouched, so the server's certificate still matches the address.
    SlowRelay relay(server.port(), milliseconds(3000));
    HttpClient client(options());
    server.serve("/x", qtest::Reply::ok("x"));
    const std::string relayed = "https://127.0.0.1:" + std::to_string(relay.port()) + "/x";
    std::optional<std::string> body;
    EXPECT_EQ(failure([&] { body = http::getText(client, relayed); }), "");
    EXPECT_EQ(body, std::optional<std::string>("x"));
    EXPECT_TRUE(slept.empty());

    auto late = qtest::Reply::ok("late");
    // Here the connection is quick and the delay comes after the request: 1500 ms against a limit
    // of 1000 ms. Each attempt stalls in the same way, so the retries cannot rescue it.
    late.stall = milliseconds(1500);
    server.serve("/late", late);
    auto o = options();
    o.timing.head = milliseconds(1000);
    HttpClient once(o);
    const std::string error = failure([&] { http::getText(once, url("/late")); });
    EXPECT_EQ(error, "fetching " + url("/late") + ": timed out waiting for the response head");
}

TEST(HttpText, RedactionEncodingAndHex) {
    struct Redact {
        std::string in, out;
    };
    // Everything from the scheme up to the last @ before the path is hidden, so a password
    // containing @ does not leak its tail. An @ inside the path, or in text without a scheme, is
    // left alone.
    for (const auto& c : std::vector<Redact>{
             {"https://user:pw@host/path", "https://[redacted]@host/path"},
             {"https://a@b@host/p", "https://[redacted]@host/p"},
             {"https://host/path@x", "https://host/path@x"},
             {"user@host", "user@host"},
             {"https://host", "https://host"},
         }) {
        EXPECT_EQ(http::redactUrl(c.in), c.out) << c.in;
    }
    EXPECT_EQ(http::encodePathSegment("1.2.3"), "1.2.3");
    // A plus sign and a slash are escaped so that a version string stays one path segment and
    // keeps its meaning. The two-byte letter further down is escaped byte by byte, with upper-case
    // digits.
    EXPECT_EQ(http::encodePathSegment("1.0+build"), "1.0%2Bbuild");
    EXPECT_EQ(http::encodePathSegment("a/b c~_-"), "a%2Fb%20c~_-");
    EXPECT_EQ(http::encodePathSegment("\xc3\xa9"), "%C3%A9");
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. Each byte gives two lower-case digits.
    EXPECT_EQ(util::hexEncode(std::string("\x00\xab", 2)), "00ab");
}

} // namespace
