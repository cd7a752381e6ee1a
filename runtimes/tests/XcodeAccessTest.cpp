/*
 * Drives the request for Apple download access against a local HTTPS server and checks the Cookie
 * header or error text that comes out. The fixture points the process-wide configuration at that
 * server and hands the client a sleep that only records the pauses, so retries cost no real time.
 * Each case scripts the server's replies, calls access() once and compares the result. A second
 * test looks at the error code instead of the text.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Access.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
namespace qtest = quillfen::testing;
using std::chrono::milliseconds;

namespace {

// Serves both as the path scripted on the server and as part of the URL expected in error texts,
// so the two cannot drift apart.
const std::string kAction = "/services-account/QH65B2/downloadws/listDownloads.action";

// Compresses in one call: the buffer is sized by deflateBound(), which covers the worst case, so a
// single deflate() with Z_FINISH can take the whole input. Adding 16 to MAX_WBITS makes zlib write
// a gzip header and trailer instead of its own wrapper, which is what a Content-Encoding of gzip
// means.
std::string gzip(const std::string& text) {
    z_stream s{};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, text.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // The buffer was sized for the worst case; without this cut the body would carry trailing zero
    // bytes after the gzip stream.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

qtest::Reply answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    qtest::Reply r = qtest::Reply::withStatus(status);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

class XcodeAccess : public ::testing::Test {
protected:
    // Members are built in this order and depend on it: the certificate authority keeps its files
    // under the temporary home, and the server takes the authority.
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    std::vector<milliseconds> slept;
    std::unique_ptr<HttpClient> client;
    // Shared ending of the three errors that signing in again can cure: an expired session, a 401
    // and a redirect to the sign-in page.
    const std::string signIn = ": sign in to your Apple developer account in Quillfen (Settings \u2192 Runtimes \u2192 "
                               "Xcode \u2192 Sign In), then try again";

    void SetUp() override {
        Config c;
        // The port is known only once the server member exists, so the configuration is written
        // here and before any request is made.
        c.appleServicesHost = "127.0.0.1:" + std::to_string(server.port());
        setConfig(c);
        HttpClient::Options o;
        // The client must trust the test authority, or the TLS handshake with the local server
        // would fail before any reply is read.
        o.caFile = ca.caFile().string();
        o.caPath = "";
        o.timing.head = milliseconds(2000);
        o.sleep = [this](milliseconds d) { slept.push_back(d); };
        client = std::make_unique<HttpClient>(o);
    }
    // The configuration outlives the fixture, so it is put back to defaults to keep this server's
    // port out of later tests.
    void TearDown() override { setConfig(Config{}); }

    std::string access(const std::string& session = "a=1; b=2") {
        return xcode::appleDownloadAccess(*client, session);
    }
};

TEST_F(XcodeAccess, Outcomes) {
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + kAction;
    const std::string contexts = "asking Apple for download access: fetching " + url + ": ";
    // In the first case the stored b=2 gives way to b=3 and the new c=4 goes last, giving "a=1;
    // b=3; c=4"; attributes such as Path are dropped. An empty userString still wins over
    // resultString, which leaves two spaces before the dash. The br case shows that the encoding
    // is checked before the status: a 401 alone would have asked for a sign-in.
    struct Case {
        const char* name;
        std::vector<qtest::Reply> replies;
        const std::string result; // the header, or the error text
        bool fails;
    } cases[] = {
        {"granted", {answer(200, R"({"resultCode":0})", {{"Set-Cookie", "b=3; Path=/; Secure"}, {"Set-Cookie", "c=4"}})},
         "a=1; b=3; c=4", false},
        {"three 503 then 200", {answer(503, ""), answer(503, ""), answer(503, ""), answer(200, R"({"resultCode":0})")},
         "a=1; b=2", false},
        {"gzip with odd spelling", {answer(200, gzip(R"({"resultCode":0})"), {{"Content-Encoding", "GZip "}})},
         "a=1; b=2", false},
        {"expired", {answer(200, R"({"resultCode":1100,"userString":"ignored"})")},
         "your Apple developer session has expired" + signIn, true},
        {"refused", {answer(200, R"({"resultCode":2170,"resultString":"r"})")},
         "Apple's download service refused (2170): r \u2014 sign in at https://developer.apple.com/account and accept "
         "any new terms", true},
        {"empty userString wins", {answer(200, R"({"resultCode":5,"userString":"","resultString":"r"})")},
         "Apple's download service refused (5):  \u2014 sign in at https://developer.apple.com/account and accept any "
         "new terms", true},
        {"no resultCode", {answer(200, R"({"resultString":"r"})")},
         "reading Apple's download service answer: missing field `resultCode`", true},
        {"401", {answer(401, "")}, "Apple did not accept the session" + signIn, true},
        {"302", {qtest::Reply::redirect("https://idmsa.apple.com/signin")},
         "Apple sent the session to its sign-in page" + signIn, true},
        {"404", {answer(404, "")}, "Apple's download service answered HTTP 404", true},
        {"four 503", {answer(503, "")}, contexts + "HTTP 503", true},
        {"br before status", {answer(401, "x", {{"Content-Encoding", "br"}})},
         contexts + "the answer came br-encoded, which is not read here", true},
    };
    for (const auto& c : cases) {
        server.script(kAction, c.replies);
        // Requests and pauses are cleared for each case, so the checks below see one call's
        // traffic only.
        server.clearRequests();
        slept.clear();
        std::string got;
        // The call yields either a header in got or a text in error, and the other stays empty. A
        // case that ends the wrong way therefore compares an empty string with its expected text
        // and fails.
        std::string error = testkit::failure([&] { got = access(); });
        EXPECT_EQ(c.fails ? error : got, c.result) << c.name;
        if (std::string(c.name) == "three 503 then 200") {
            // Three failed tries mean three pauses, each longer than the last, and the fourth
            // request succeeds.
            EXPECT_EQ(slept, (std::vector<milliseconds>{milliseconds(200), milliseconds(1000), milliseconds(4000)}));
        }
    }
    // The redirect was not followed, and the stored header went out unchanged.
    auto seen = server.requests();
    // The list was cleared at the start of each round, so it holds the requests of the last case.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, "POST");
    EXPECT_EQ(seen.back().headers["Cookie"], "a=1; b=2");
    EXPECT_EQ(seen.back().headers["Accept-Encoding"], "gzip");
}

// The code lets a caller tell "sign in again" from other failures without reading the text. A 401
// carries it; an unfamiliar resultCode such as 7 carries none, since a new sign-in would not
// change the answer.
TEST_F(XcodeAccess, CodesOnlyWhereASignInHelps) {
    server.script(kAction, {answer(401, "")});
    try {
        access();
        // Reached only if access() returned normally; FAIL() leaves the test at once, so the
        // second half is then not run.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(errors::error_code(e), "apple-sign-in-required");
    }
    server.script(kAction, {answer(200, R"({"resultCode":7})")});
    try {
        access();
        FAIL();
    } catch (const Error& e) {
        EXPECT_FALSE(errors::error_code(e));
    }
}

} // namespace
