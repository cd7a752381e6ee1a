/*
 * Checks how Docker container and image names are found, fetched over a unix socket and cached.
 * FakeEngine plays the server on its own thread, can be stalled and returns whatever bytes a test
 * chooses. The tests first parse fixed text, then fetch through a socket, then choose that socket
 * from contexts and default paths. The last two cover the cache, which answers at once and
 * refreshes in the background; there a stalled engine or a hand-released fetch decides when a
 * result arrives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "QuillfenCompletion/DockerObjects.hpp"
#include "platform/Posix.hpp"
#include "QuillfenCompletion/tests/SuggestionNames.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::completion {
namespace {

namespace fs = std::filesystem;
using quillfen::completion::test::names;
using platform::UniqueFd;
using Kind = DockerObjects::Kind;

// A one-connection-at-a-time fake of the Docker Engine API on a unix socket.
class FakeEngine {
public:
    // `reply` maps the request line's path to the raw response bytes.
    using Reply = std::function<std::string(const std::string& path)>;

    // The path must fit into sun_path with room for the ending zero, which comes from the zeroed
    // struct. The socket listens before the constructor returns, so a test may connect at once.
    // The thread starts last, in the body, when the members declared after thread_ exist as well.
    FakeEngine(fs::path socketPath, Reply reply) : path_(std::move(socketPath)), reply_(std::move(reply)) {
        listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string p = path_.string();
        std::memcpy(address.sun_path, p.data(), p.size());
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_.get(), 8), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters. A server thread waiting in a stall is released first, then stopping_ is
    // set, and shutdown wakes a thread blocked in accept4. Only then can join return, and it must
    // do so before the members the thread uses are destroyed.
    ~FakeEngine() {
        stall(false);
        stopping_ = true;
        ::shutdown(listener_.get(), SHUT_RDWR);
        thread_.join();
    }

    // While stalled, the server reads the request and answers nothing.
    void stall(bool on) {
        std::lock_guard lock(mutex_);
        stalled_ = on;
        changed_.notify_all();
    }
    // The counter is atomic and can be read without the mutex, even while a request is stalled.
    int requests() const { return requests_; }
    std::string lastRequest() {
        // The server thread writes this string, so it is copied out under the lock.
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }

private:
    // Takes one client after the other until stopping_ is set or accept4 fails, as it does after
    // the destructor's shutdown.
    void serve() {
        while (!stopping_) {
            // The connection closes when client leaves scope at the end of each round. That marks
            // the end of a body sent without a length.
            UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) {
                return;
            }
            std::string request;
            char buffer[4096];
            // A GET has no body, so the blank line ends the request. The head may arrive in
            // several pieces, so the whole text is searched after each one.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Counted before the stall, so a request that is held back shows up in requests as
            // well.
            ++requests_;
            {
                // The wait gives up the mutex while it sleeps, so stall(false) can take it. The
                // block ends before the reply is sent, which keeps a long send from holding up
                // stall or lastRequest.
                std::unique_lock lock(mutex_);
                lastRequest_ = request;
                changed_.wait(lock, [this] { return !stalled_; });
            }
            // The path stands between the first two spaces. In "GET /plain HTTP/1.0" they are at 3
            // and 10, so six characters from position 4 are taken.
            auto start = request.find(' ');
            auto end = request.find(' ', start + 1);
            std::string response = reply_(request.substr(start + 1, end - start - 1));
            std::size_t sent = 0;
            while (sent < response.size()) {
                // send may take only a part, so the loop goes on from sent. A client that gave up
                // has closed its end; MSG_NOSIGNAL turns that into an error here instead of a
                // signal that would end the test program.
                ssize_t n = ::send(client.get(), response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    fs::path path_;
    Reply reply_;
    UniqueFd listener_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false;
    std::string lastRequest_;
};

// No length is given, so the client has to read until the connection closes.
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body;
}

// Cuts the body into chunks of at most 7 bytes, each with its size in hex, and ends with a chunk
// of size 0. The 16 bytes of ["chunked body"] go out as 7, 7 and 2. The odd capitals in the header
// check that its case does not matter.
std::string chunked(const std::string& body) {
    std::string out = "HTTP/1.1 200 OK\r\nTRANSFER-Encoding: Chunked\r\n\r\n";
    for (std::size_t i = 0; i < body.size(); i += 7) {
        std::string piece = body.substr(i, 7);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        out += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Each entry covers one rule: the first usable name counts and loses its slash, a bare slash is no
// name, an empty status is left out, Names must be a list, and a name with a space is passed over
// for the next one.
const char* containersJson = R"([
  {"Names": ["/web", "/alias"], "Image": "nginx", "Status": "Up 2 hours"},
  {"Names": ["/"], "Image": "x"},
  {"Names": ["/db"], "Image": "postgres", "Status": ""},
  {"Names": "notalist"},
  {"Names": ["/bad name", "/good"]}
])";

const char* imagesJson = R"([
  {"Id": "sha256:0123456789abcdef0123", "RepoTags": ["repo:1", "<none>:<none>"], "Size": 1234567},
  {"Id": "sha256:fedcba9876543210", "RepoTags": ["<none>:<none>"], "Size": 999},
  {"RepoTags": null, "Size": 5}
])";

// A temporary home whose docker context points at a socket inside it.
struct DockerHome {
    testing::TempHome home;
    // Built from home, so it has to be declared after it.
    fs::path socket = home.root() / "d.sock";

    // The context "other" is there so that a lookup has to compare the Name in each file and
    // cannot just take the first one it finds.
    DockerHome() {
        testing::writeFile(home.home() / ".docker/config.json", R"({"currentContext": "fake"})");
        testing::writeFile(home.home() / ".docker/contexts/meta/aaa/meta.json", R"({"Name": "other"})");
        testing::writeFile(home.home() / ".docker/contexts/meta/bbb/meta.json",
                           R"({"Name": "fake", "Endpoints": {"docker": {"Host": "unix://)" + socket.string() + R"("}}})");
    }
    std::string homePath() const { return home.home().string(); }
};

TEST(DockerObjectsParse, ResponsesAndChunks) {
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.0 200 OK\r\nA: b\r\n\r\n[1]"), "[1]");
    // Any status but 200 gives nothing, even with a readable body. The reply below lacks the blank
    // line after its head and gives nothing either.
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.0 404 Not Found\r\n\r\n[]"), std::nullopt);
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.0 200 OK\r\n"), std::nullopt);
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.1  200  OK\r\ntransfer-encoding: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
              "hello");
    EXPECT_EQ(DockerObjects::dechunk("5\r\nhello\r\n0\r\n\r\n"), "hello");
    // Text after a semicolon in the size line is ignored, and the next case allows spaces around
    // the size.
    EXPECT_EQ(DockerObjects::dechunk("5;x=1\r\nhello\r\n0\r\n"), "hello");
    EXPECT_EQ(DockerObjects::dechunk(" 3 \r\nabc\r\n2\r\nde\r\n0\r\n"), "abcde");
    EXPECT_EQ(DockerObjects::dechunk("zz\r\nhello\r\n0\r\n"), std::nullopt);
    EXPECT_EQ(DockerObjects::dechunk("-1\r\nx\r\n"), std::nullopt);
    // The size promises 9 bytes, but only 7 are left even with the line end counted.
    EXPECT_EQ(DockerObjects::dechunk("9\r\nhello\r\n"), std::nullopt);
    // Eighteen hex digits are 72 bits, more than a 64-bit size can hold; the number must be
    // refused and not wrap round.
    EXPECT_EQ(DockerObjects::dechunk("ffffffffffffffffff\r\nx\r\n"), std::nullopt);
    // A body that stops right after a full chunk is accepted without the closing 0. One that stops
    // inside a size line, as in the next case, is refused.
    EXPECT_EQ(DockerObjects::dechunk("5\r\nhello"), "hello");
    EXPECT_EQ(DockerObjects::dechunk("5\r\nhello\r\n5"), std::nullopt);
    // Bytes that are not ASCII never match or break the head and size lines.
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.1 200 \xff\r\nX-\xe2\x82: \xc3\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "2;\xff\xfe\r\nhi\r\n0\r\n"),
              "hi");
    EXPECT_EQ(DockerObjects::parseResponse("HTTP/1.1 2\xc3\xa9" "00 OK\r\n\r\n[]"), std::nullopt);
    // A no-break space is not trimmed like the plain spaces above, so the size is no number.
    EXPECT_EQ(DockerObjects::dechunk("5\xc2\xa0\r\nhello\r\n0\r\n"), std::nullopt);
}

TEST(DockerObjectsParse, ContainersAndImages) {
    auto containers = DockerObjects::parseBody(Kind::allContainers, containersJson);
    // The second entry has only a bare slash and the fourth no list, so three of the five remain.
    EXPECT_EQ(names(containers), (std::vector<std::string>{"web", "db", "good"}));
    // Image and status are joined with a middle dot. With an empty status only the image is shown,
    // and with neither there is no description.
    EXPECT_EQ(containers[0].description, "nginx \u00B7 Up 2 hours");
    EXPECT_EQ(containers[1].description, "postgres");
    EXPECT_EQ(containers[2].description, std::nullopt);
    EXPECT_EQ(containers[0].priority, 50);
    EXPECT_EQ(containers[0].type, std::nullopt);

    auto images = DockerObjects::parseBody(Kind::images, imagesJson);
    EXPECT_EQ(names(images), (std::vector<std::string>{"repo:1", "fedcba987654"}));
    // Sizes count in thousands: 1234567 bytes are 1.2 MB, and 999 is still written in bytes.
    EXPECT_EQ(images[0].description, "0123456789ab \u00B7 1.2 MB");
    EXPECT_EQ(images[1].description, "Untagged \u00B7 999 bytes");

    // Broken JSON, an object in place of the list and unusable elements all lead to an empty list
    // and not to an error.
    EXPECT_TRUE(DockerObjects::parseBody(Kind::images, "not json").empty());
    EXPECT_TRUE(DockerObjects::parseBody(Kind::images, R"({"a": 1})").empty());
    EXPECT_TRUE(DockerObjects::parseBody(Kind::images, R"([1, {"Id": "x"}])").empty());
    EXPECT_TRUE(DockerObjects::isPlainName("caf\xc3\xa9:1"));
    EXPECT_FALSE(DockerObjects::isPlainName("a\x7f"));
}

TEST(DockerObjectsGet, PlainChunkedMissingAndOversized) {
    testing::TempHome home;
    fs::path socket = home.root() / "e.sock";
    // Ten bytes more than 8 MiB. Such a body is refused as a whole and not cut short, as the /big
    // request below shows.
    const std::string big(8 * 1024 * 1024 + 10, 'x');
    FakeEngine engine(socket, [&](const std::string& path) -> std::string {
        if (path == "/plain") {
            return ok("[\"plain\"]");
        }
        if (path == "/chunked") {
            return chunked("[\"chunked body\"]");
        }
        if (path == "/big") {
            return ok(big);
        }
        return "HTTP/1.0 404 Not Found\r\n\r\n{}";
    });
    EXPECT_EQ(DockerObjects::get("/plain", socket.string(), 2), "[\"plain\"]");
    // The request asks for HTTP/1.0, but the next call shows that a chunked HTTP/1.1 answer is
    // understood too.
    EXPECT_EQ(engine.lastRequest(), "GET /plain HTTP/1.0\r\nHost: docker\r\nUser-Agent: Quillfen\r\n\r\n");
    EXPECT_EQ(DockerObjects::get("/chunked", socket.string(), 2), "[\"chunked body\"]");
    EXPECT_EQ(DockerObjects::get("/nothing", socket.string(), 2), std::nullopt);
    EXPECT_EQ(DockerObjects::get("/big", socket.string(), 5), std::nullopt);
    EXPECT_EQ(DockerObjects::get("/plain", (home.root() / "missing.sock").string(), 2), std::nullopt);
}

TEST(DockerObjectsGet, StallEndsAtTheTimeout) {
    testing::TempHome home;
    fs::path socket = home.root() / "s.sock";
    FakeEngine engine(socket, [](const std::string&) { return ok("[]"); });
    // The server reads the request and holds back its answer, so only the timeout of 0.2 seconds
    // can end the call. The engine's destructor lifts the stall afterwards.
    engine.stall(true);
    EXPECT_EQ(DockerObjects::get("/containers/json", socket.string(), 0.2), std::nullopt);
}

TEST(DockerObjectsSocket, UsableSockets) {
    testing::TempHome home;
    fs::path socket = home.root() / "u.sock";
    FakeEngine engine(socket, [](const std::string&) { return ok("[]"); });
    EXPECT_TRUE(DockerObjects::isUsableSocket(socket.string()));
    testing::writeFile(home.root() / "plain", "x");
    EXPECT_FALSE(DockerObjects::isUsableSocket((home.root() / "plain").string()));
    EXPECT_FALSE(DockerObjects::isUsableSocket("/" + std::string(103, 'a')));
    EXPECT_FALSE(DockerObjects::isUsableSocket((home.root() / "none.sock").string()));
    // A socket owned by another user who is not root.
    if (::getuid() == 0) {
        // Only root can give a file to another user, hence the check of the uid. The new owner is
        // neither root nor the user running the test.
        ASSERT_EQ(::lchown(socket.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(DockerObjects::isUsableSocket(socket.string()));
    }
}

TEST(DockerObjectsSocket, DefaultPathsInOrder) {
    testing::TempHome home;
    // The folders must exist before the fake engines bind their sockets in them.
    fs::create_directories(home.home() / ".orbstack/run");
    fs::create_directories(home.home() / ".colima/default");
    FakeEngine second(home.home() / ".orbstack/run/docker.sock", [](const std::string&) { return ok("[]"); });
    FakeEngine third(home.home() / ".colima/default/docker.sock", [](const std::string&) { return ok("[]"); });
    std::string h = home.home().string();
    // A real daemon on the system path would be chosen before the sockets in the home folder, and
    // the expectations below would not hold.
    if (DockerObjects::isUsableSocket("/var/run/docker.sock")) {
        GTEST_SKIP() << "this machine runs a Docker daemon";
    }
    // Both sockets in the home folder are usable, and the .orbstack one is tried before the
    // .colima one.
    EXPECT_EQ(DockerObjects::socketPath(h), h + "/.orbstack/run/docker.sock");
    // A context called default means the usual search, the same as having no config.
    testing::writeFile(home.home() / ".docker/config.json", R"({"currentContext": "default"})");
    EXPECT_EQ(DockerObjects::socketPath(h), h + "/.orbstack/run/docker.sock");
    // A context that no meta file names falls back to the default paths.
    testing::writeFile(home.home() / ".docker/config.json", R"({"currentContext": "ghost"})");
    testing::writeFile(home.home() / ".docker/contexts/meta/x/meta.json", R"({"Name": "other"})");
    EXPECT_EQ(DockerObjects::socketPath(h), h + "/.orbstack/run/docker.sock");
}

TEST(DockerObjectsSocket, RootlessDaemonInTheRuntimeFolder) {
    testing::TempHome home;
    if (DockerObjects::isUsableSocket("/var/run/docker.sock")) {
        GTEST_SKIP() << "this machine runs a Docker daemon";
    }
    const std::string h = home.home().string();
    const std::string runtime = home.runtime().string();
    fs::create_directories(home.home() / ".orbstack/run");
    FakeEngine later(home.home() / ".orbstack/run/docker.sock", [](const std::string&) { return ok("[]"); });
    // The runtime folder holds no socket yet, so the search goes on to the home folder.
    EXPECT_EQ(DockerObjects::socketPath(h, runtime), h + "/.orbstack/run/docker.sock");
    // Started only now, so that the same call gives another answer once this socket exists: the
    // runtime folder comes before .orbstack.
    FakeEngine rootless(home.runtime() / "docker.sock", [](const std::string&) {
        return ok(R"([{"Id": "c1", "Names": ["/quiet_river"], "Image": "redis", "State": "running"}])");
    });
    EXPECT_EQ(DockerObjects::socketPath(h, runtime), runtime + "/docker.sock");
    // Without a runtime folder its socket is not considered, although it is there.
    EXPECT_EQ(DockerObjects::socketPath(h, std::nullopt), h + "/.orbstack/run/docker.sock");
    // A fetch asks the rootless daemon.
    auto found = DockerObjects::fetch(Kind::runningContainers, h, runtime);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), std::vector<std::string>{"quiet_river"});
}

TEST(DockerObjectsSocket, CurrentContextDecidesAlone) {
    testing::TempHome home;
    std::string h = home.home().string();
    // No config file means no chosen context, which is the case where default paths may be used.
    EXPECT_EQ(DockerObjects::currentContextHost(h), std::nullopt);
    testing::writeFile(home.home() / ".docker/config.json", R"({"currentContext": "remote"})");
    testing::writeFile(home.home() / ".docker/contexts/meta/m1/meta.json",
                       R"({"Name": "remote", "Endpoints": {"docker": {"Host": "tcp://10.0.0.1:2375"}}})");
    EXPECT_EQ(DockerObjects::currentContextHost(h), "tcp://10.0.0.1:2375");
    // The context points to another machine, so no local socket is used in its place; the names of
    // a local daemon would be the wrong ones.
    EXPECT_EQ(DockerObjects::socketPath(h), std::nullopt);
    testing::writeFile(home.home() / ".docker/contexts/meta/m1/meta.json", R"({"Name": "remote", "Endpoints": {}})");
    // The context exists but gives no host. That differs from having no context, and so the
    // default paths stay out here too.
    EXPECT_EQ(DockerObjects::currentContextHost(h), "");
    EXPECT_EQ(DockerObjects::socketPath(h), std::nullopt);
    // A config that cannot be parsed counts as no chosen context.
    testing::writeFile(home.home() / ".docker/config.json", "{not json");
    EXPECT_EQ(DockerObjects::currentContextHost(h), std::nullopt);
}

TEST(DockerObjectsFetch, ThroughTheContextSocket) {
    DockerHome docker;
    // The two container kinds differ only in the query string. Any path other than those two gets
    // the image list.
    FakeEngine engine(docker.socket, [](const std::string& path) {
        if (path == "/containers/json") {
            return ok(R"([{"Names": ["/running"]}])");
        }
        if (path == "/containers/json?all=1") {
            // One of the replies is chunked, so a fetch is checked with both forms.
            return chunked(R"([{"Names": ["/running"]}, {"Names": ["/stopped"]}])");
        }
        return ok(imagesJson);
    });
    auto running = DockerObjects::fetch(Kind::runningContainers, docker.homePath());
    ASSERT_TRUE(running);
    EXPECT_EQ(names(*running), (std::vector<std::string>{"running"}));
    auto all = DockerObjects::fetch(Kind::allContainers, docker.homePath());
    ASSERT_TRUE(all);
    EXPECT_EQ(names(*all), (std::vector<std::string>{"running", "stopped"}));
    auto images = DockerObjects::fetch(Kind::images, docker.homePath());
    ASSERT_TRUE(images);
    EXPECT_EQ(names(*images), (std::vector<std::string>{"repo:1", "fedcba987654"}));
}

TEST(DockerObjectsCache, AnswersAtOnceWhileTheEngineStalls) {
    DockerHome docker;
    FakeEngine engine(docker.socket, [](const std::string&) { return ok(R"([{"Names": ["/web"]}])"); });
    // Stalled before the cache exists, so the first fetch is certain to hang.
    engine.stall(true);
    std::promise<void> changed;
    // Declared after engine and changed, and so destroyed before them; the fetch uses the one and
    // its callback the other.
    DockerObjects objects(docker.homePath());
    auto now = DockerObjects::Clock::now();
    // The engine holds the request; the cache still answers.
    EXPECT_TRUE(objects.values(Kind::runningContainers, now, [&] { changed.set_value(); }).empty());
    // The first fetch is still running, so this call starts no second one.
    EXPECT_TRUE(objects.values(Kind::runningContainers, now, [] {}).empty());
    engine.stall(false);
    // The callback fires when the list has changed, and from then on the cached names can be read.
    changed.get_future().wait();
    EXPECT_EQ(names(objects.values(Kind::runningContainers, DockerObjects::Clock::now(), [] {})),
              std::vector<std::string>{"web"});
    // Three calls made one request: the second fell into the running fetch, and the third found a
    // fresh list.
    EXPECT_EQ(engine.requests(), 1);
}

// A fetch the test releases by hand, counting calls per kind.
struct ManualFetch {
    // Guards the three maps, which the test and the fetching threads share.
    std::mutex mutex;
    std::condition_variable cv;
    std::map<Kind, int> calls;
    std::map<Kind, int> released;
    std::map<Kind, std::optional<std::vector<SuggestionInfo>>> results;

    // The returned function blocks: call number n for a kind waits until release has been called n
    // times for it. It keeps a pointer to this object, which therefore has to outlive the cache
    // that uses it.
    DockerObjects::Fetch function() {
        return [this](Kind kind) {
            std::unique_lock lock(mutex);
            int call = ++calls[kind];
            cv.notify_all();
            // released is compared with this call's own number, so a release that comes before its
            // call is not lost.
            cv.wait(lock, [&] { return released[kind] >= call; });
            return results[kind];
        };
    }
    // Stores the result and raises the count under one lock, so a woken fetch sees the matching
    // result. A nullopt stands for a failed fetch.
    void release(Kind kind, std::optional<std::vector<SuggestionInfo>> result) {
        std::lock_guard lock(mutex);
        results[kind] = std::move(result);
        ++released[kind];
        // Fetches of both kinds and the test itself wait on the same variable, so all of them are
        // woken and check their own condition.
        cv.notify_all();
    }
    // Returns once the n-th fetch has begun. The fetch is then still blocked, unless it has
    // already been released.
    void waitForCalls(Kind kind, int n) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return calls[kind] >= n; });
    }
    int callCount(Kind kind) {
        std::lock_guard lock(mutex);
        return calls[kind];
    }
};

SuggestionInfo named(const std::string& name) {
    SuggestionInfo info;
    info.names = {name};
    return info;
}

TEST(DockerObjectsCache, RefreshRules) {
    // Declared before objects because the cache calls into it, and so destroyed after it.
    ManualFetch manual;
    DockerObjects objects(manual.function());
    std::mutex m;
    std::condition_variable cv;
    int changes = 0;
    // Called when a fetch brings a change, while the test waits in waitChanges; the mutex protects
    // the count between the two.
    auto onChange = [&] {
        std::lock_guard lock(m);
        ++changes;
        cv.notify_all();
    };
    auto waitChanges = [&](int n) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return changes >= n; });
    };
    auto t0 = DockerObjects::Clock::now();
    EXPECT_TRUE(objects.values(Kind::images, t0, onChange).empty());
    // The fetch starts in the background, so the test waits until it has really begun before it
    // asks again.
    manual.waitForCalls(Kind::images, 1);
    // A second request while fetching starts nothing; another kind does.
    objects.values(Kind::images, t0, onChange);
    // Kinds are fetched independently: the blocked image fetch does not hold this one up.
    objects.values(Kind::runningContainers, t0, onChange);
    manual.waitForCalls(Kind::runningContainers, 1);
    EXPECT_EQ(manual.callCount(Kind::images), 1);

    manual.release(Kind::images, std::vector<SuggestionInfo>{named("img")});
    waitChanges(1);
    auto fetchedAt = DockerObjects::Clock::now();
    EXPECT_EQ(names(objects.values(Kind::images, fetchedAt, onChange)), std::vector<std::string>{"img"});
    EXPECT_EQ(manual.callCount(Kind::images), 1); // fresh: no fetch within 2 seconds

    // Stale: the next request refreshes; the same list calls nothing.
    objects.values(Kind::images, fetchedAt + std::chrono::seconds(3), onChange);
    manual.waitForCalls(Kind::images, 2);
    manual.release(Kind::images, std::vector<SuggestionInfo>{named("img")});
    // A failure after names were cached empties the list and reports the change.
    while (manual.callCount(Kind::images) < 3) {
        // release only lets the second fetch return. Until the cache has taken in its result, a
        // request starts nothing, so the loop asks again until a third fetch begins. The time 10
        // seconds ahead makes the list count as stale.
        objects.values(Kind::images, DockerObjects::Clock::now() + std::chrono::seconds(10), onChange);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    manual.release(Kind::images, std::nullopt);
    // Two changes in total: the first list and its loss. The second list was equal to the first
    // and was not reported, or the count would already be higher.
    waitChanges(2);
    EXPECT_TRUE(objects.values(Kind::images, DockerObjects::Clock::now(), onChange).empty());
    // An empty result for a kind that had no names before is no change, so the count stays at 2.
    manual.release(Kind::runningContainers, std::vector<SuggestionInfo>{});
    {
        std::lock_guard lock(m);
        EXPECT_EQ(changes, 2);
    }
}

} // namespace
} // namespace quillfen::completion
