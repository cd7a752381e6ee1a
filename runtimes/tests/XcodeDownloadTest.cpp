/*
 * Downloads a small made-up archive from a local HTTPS server and checks how the transfer resumes,
 * follows redirects, retries and refuses. Each call first asks for access at kAction, then fetches
 * the archive into a .part file that takes its final name once complete. One server plays two
 * parts under two host names, which shows where the cookies go. Pauses are recorded, not slept,
 * and standard output is captured so that progress events can be searched.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Download.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/MemorySecretStore.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using std::chrono::milliseconds;

namespace {

const std::string kAction = "/services-account/QH65B2/downloadws/listDownloads.action";
const std::string kSession = "myacinfo=s3cret; other=1";

// The letters repeat every 26 bytes. The tests cut at 700 and 1000, neither a multiple of 26, so a
// piece written at the wrong offset changes the content and is noticed.
std::string bytes(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

// The end in Content-Range is inclusive: 1300 bytes from 700 of 2000 give "bytes 700-1999/2000".
// The body must not be empty, or the end would fall before the start.
qtest::Reply partialReply(const std::string& body, uint64_t start, uint64_t total) {
    qtest::Reply r = qtest::Reply::withStatus(206);
    r.body = body;
    r.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", start, start + body.size() - 1, total));
    return r;
}

// Apple's hosts answer as localhost; 127.0.0.1 stands for any other host.
class XcodeDownload : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    qtest::MemorySecretStore store;
    std::vector<milliseconds> slept;
    std::unique_ptr<HttpClient> client;
    ProgressReporter reporter{0, true, false};
    // These paths repeat the layout downloadXip() is expected to use, so tests can plant a partial
    // file or look for the finished one.
    fs::path cache = home.root() / "cache";
    fs::path partial = cache / "xcode/downloads/Xcode-16.2.0.xip.part";
    fs::path finished = cache / "xcode/downloads/Xcode-16.2.0.xip";
    const std::string content = bytes(2000);
    std::string url;

    void SetUp() override {
        // The port is part of the name, as the server listens on a port of its own. All three
        // settings must agree with the host in url, or the session would not be sent there.
        std::string apple = "localhost:" + std::to_string(server.port());
        Config c;
        c.appleServicesHost = apple;
        c.appleDownloadHost = apple;
        c.appleDomain = apple;
        setConfig(c);
        HttpClient::Options o;
        o.caFile = ca.caFile().string();
        o.caPath = "";
        o.timing.head = milliseconds(5000);
        o.timing.pauses = {milliseconds(200), milliseconds(1000), milliseconds(4000)};
        o.sleep = [this](milliseconds d) { slept.push_back(d); };
        client = std::make_unique<HttpClient>(o);
        // The session is looked up by this pair of names; removing the entry is how tests act out
        // a user who has not signed in.
        store.items[{"dev.quillfen.apple-developer-session", "default"}] = kSession;
        qtest::Reply granted = qtest::Reply::ok(R"({"resultCode":0})");
        // The access answer adds one cookie, which the archive request has to carry after the
        // stored ones.
        granted.headers.emplace_back("Set-Cookie", "ADCDownloadAuth=fresh; Path=/");
        server.serve(kAction, granted);
        url = server.base("localhost") + "/Developer_Tools/Xcode_16.2.xip";
    }
    void TearDown() override { setConfig(Config{}); }

    // Runs one download and leaves its output in events, whether it succeeds or throws. The
    // capture must end on both paths, because GoogleTest allows only one at a time and the next
    // call would abort.
    fs::path download() {
        testing::internal::CaptureStdout();
        try {
            auto path = xcode::downloadXip(cache, *client, store, "16.2.0", url, reporter);
            events = testing::internal::GetCapturedStdout();
            return path;
        } catch (...) {
            events = testing::internal::GetCapturedStdout();
            throw;
        }
    }
    std::string events;

    // Leaves out the access requests, so that counts and positions speak of the archive and its
    // redirects alone.
    std::vector<qtest::Seen> xipRequests() {
        std::vector<qtest::Seen> out;
        for (auto& seen : server.requests()) {
            if (seen.target != kAction) out.push_back(seen);
        }
        return out;
    }
};

// The first reply promises 2000 bytes and stops after 700, so the client has to keep the 700, ask
// for the rest and join both pieces. The .part file must be gone afterwards.
TEST_F(XcodeDownload, InterruptedThenResumedWithRangeToTheExactBytes) {
    qtest::Reply cut = qtest::Reply::ok(content.substr(0, 700));
    cut.announce = content.size(); // the connection ends after 700 of 2000 bytes
    server.script("/Developer_Tools/Xcode_16.2.xip", {cut, partialReply(content.substr(700), 700, 2000)});
    auto path = download();
    EXPECT_EQ(path, finished);
    EXPECT_EQ(qtest::readFile(finished), content);
    EXPECT_FALSE(fs::exists(partial));
    auto seen = xipRequests();
    ASSERT_EQ(seen.size(), 2u);
    // With no partial file yet, the first request asks for the whole archive.
    EXPECT_EQ(seen[0].headers.count("Range"), 0u);
    EXPECT_EQ(seen[1].headers["Range"], "bytes=700-");
    // Apple's host gets the stored session with the access answer's cookie.
    EXPECT_EQ(seen[1].headers["Cookie"], kSession + "; ADCDownloadAuth=fresh");
    // The partial archive grew, so the retry came after the one-second unit.
    EXPECT_EQ(slept, std::vector<milliseconds>{milliseconds(1000)});
    EXPECT_NE(events.find(R"("bytes":2000,"event":"progress")"), std::string::npos) << events;

    // A finished archive is used again without the session or the network.
    store.items.clear();
    // Clearing the log here makes the empty list below prove that even the access request was left
    // out.
    server.clearRequests();
    EXPECT_EQ(download(), finished);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_NE(events.find("using the download from before: " + finished.string()), std::string::npos);
}

TEST_F(XcodeDownload, CookiesGoOnlyToApplesHosts) {
    server.serve("/Developer_Tools/Xcode_16.2.xip",
                 qtest::Reply::redirect(server.base("127.0.0.1") + "/cdn/Xcode_16.2.xip"));
    server.serve("/cdn/Xcode_16.2.xip", qtest::Reply::redirect("/cdn2/Xcode_16.2.xip"));
    server.serve("/cdn2/Xcode_16.2.xip", qtest::Reply::ok(content));
    download();
    auto seen = xipRequests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].headers.count("Cookie"), 1u);
    EXPECT_EQ(seen[1].headers.count("Cookie"), 0u);
    EXPECT_EQ(seen[2].target, "/cdn2/Xcode_16.2.xip");
    EXPECT_EQ(seen[2].headers.count("Cookie"), 0u);
    EXPECT_EQ(qtest::readFile(finished), content);
}

TEST_F(XcodeDownload, ResumeDecisions) {
    // Each case starts with the first 1000 bytes on disk. A 200 reply replaces them; a 206 that
    // starts at 0 is not what was asked for, so it is not appended and a second request follows. A
    // 416 that gives the total as 1000 says the partial file is already whole, and it is only
    // renamed.
    struct Case {
        const char* name;
        std::vector<qtest::Reply> replies;
        size_t requests;
    } cases[] = {
        {"whole file again", {qtest::Reply::ok(content)}, 1},
        {"range from elsewhere", {partialReply(content.substr(0, 10), 0, 2000), qtest::Reply::ok(content)}, 2},
        {"already complete", {[] {
             qtest::Reply r = qtest::Reply::withStatus(416);
             r.headers.emplace_back("Content-Range", "bytes */1000");
             return r;
         }()},
         1},
    };
    for (const auto& c : cases) {
        // A finished archive would be used again without any request, so the one from the previous
        // case has to go first.
        fs::remove(finished);
        fs::create_directories(partial.parent_path());
        qtest::writeFile(partial, content.substr(0, 1000));
        server.clearRequests();
        server.script("/Developer_Tools/Xcode_16.2.xip", c.replies);
        ASSERT_EQ(testkit::failure([&] { download(); }), "") << c.name;
        EXPECT_EQ(xipRequests().size(), c.requests) << c.name;
        // Content from 1000 on would be wrong only in the 416 case, where the server states that
        // the file ends there.
        EXPECT_EQ(qtest::readFile(finished), std::string(c.name) == "already complete" ? content.substr(0, 1000) : content)
            << c.name;
    }
}

// Every refusal must leave no finished file behind. The texts that name a cause the user can cure
// end in the sign-in hint, and the others name the URL and the reason.
TEST_F(XcodeDownload, Refusals) {
    const std::string signIn = ": sign in to your Apple developer account in Quillfen (Settings \u2192 Runtimes \u2192 "
                               "Xcode \u2192 Sign In), then try again";
    const std::string prefix = "downloading " + url + ": ";
    qtest::Reply huge = qtest::Reply::ok("x");
    // Announces 50 GiB but carries one byte, so the refusal has to come from the announced length,
    // against a limit of 40960 MiB (40 GiB).
    huge.announce = 50ull * 1024 * 1024 * 1024;
    struct Case {
        const char* name;
        qtest::Reply reply;
        std::string error;
    } cases[] = {
        {"403", qtest::Reply::withStatus(403), "Apple refused the download" + signIn},
        {"unauthorized page", qtest::Reply::redirect(server.base("localhost") + "/unauthorized?x"),
         prefix + "Apple did not accept the download (your session has expired or lacks access)" + signIn},
        {"other scheme", qtest::Reply::redirect("http://localhost/x.xip"),
         prefix + "refusing a redirect to http://localhost/x.xip"},
        {"two slashes", qtest::Reply::redirect("//localhost/x.xip"), prefix + "refusing a redirect to //localhost/x.xip"},
        {"loop", qtest::Reply::redirect("/Developer_Tools/Xcode_16.2.xip"), prefix + "too many redirects"},
        {"404", qtest::Reply::withStatus(404), prefix + "HTTP 404"},
        {"over 40 GiB", huge, prefix + "the download is larger than 40960 MiB"},
    };
    for (const auto& c : cases) {
        server.serve("/Developer_Tools/Xcode_16.2.xip", c.reply);
        // The redirect target is checked before it is followed: plain http and a path starting
        // with two slashes, which would name a new host, are both refused. The loop points at
        // itself and ends at the redirect limit.
        EXPECT_EQ(testkit::failure([&] { download(); }), c.error) << c.name;
        EXPECT_FALSE(fs::exists(finished)) << c.name;
    }
    // Without a stored session the call ends with the hint and does not reach the server's last
    // scripted reply.
    store.items.clear();
    EXPECT_EQ(testkit::failure([&] { download(); }), "there is no Apple developer session" + signIn);
}

// The server answers 503 to every archive request, so no byte arrives. The pauses double from 2 to
// 16 seconds and then stay there; five pauses lie between six requests, after which the last error
// is reported. A try that brought data waits only one second instead, as the resume test shows.
TEST_F(XcodeDownload, RetriesWithoutProgressBackOffThenGiveUp) {
    server.serve("/Developer_Tools/Xcode_16.2.xip", qtest::Reply::withStatus(503));
    EXPECT_EQ(testkit::failure([&] { download(); }), "downloading " + url + ": HTTP 503");
    EXPECT_EQ(slept, (std::vector<milliseconds>{milliseconds(2000), milliseconds(4000), milliseconds(8000),
                                                milliseconds(16000), milliseconds(16000)}));
    EXPECT_EQ(xipRequests().size(), 6u);
}

} // namespace
