/*
 * Checks how a caret rectangle is asked for and answered over the session bus, with a test
 * responder at the other end. A call to caretRect posts a request, Responder hears it on its own
 * connection and posts back whatever the test's function returns, and the call ends with that
 * rectangle or with nullopt. The asking goes through another thread except where the main thread's
 * refusal is tested. Each test creates its Responder before it asks, so that the request has a
 * listener, and asking gives nothing until setEnabled(true).
 */
#include "quillfen_input/InputMethodCaret.hpp"

#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <thread>

namespace input = quillfen::input;
namespace channel = quillfen::input::channel;
namespace qtest = quillfen::testing;
using quillfen::platform::Notification;
using quillfen::platform::NotificationCenter;
using quillfen::platform::UserInfo;
using namespace std::chrono_literals;

namespace {

// Plays the input method on its own connection: answers each request with what the
// test gives for it.
class Responder {
public:
    explicit Responder(std::function<std::optional<UserInfo>(const UserInfo&)> reply)
        : center_(NotificationCenter::connectSession()), reply_(std::move(reply)) {
        observation_ = center_->observe(channel::requestName(input::InputMethodIdentity::normal()),
                                        [this](const Notification& n) {
                                            requests.push_back(n.userInfo);
                                            // Counted before the reply goes out: the asker
                                            // reads the count as soon as it has the reply.
                                            ++heard;
                                            // A reply function that returns nullopt leaves the
                                            // request unanswered, which lets a test time it out or
                                            // answer it by other means.
                                            if (auto info = reply_(n.userInfo)) {
                                                center_->post(channel::replyName(input::InputMethodIdentity::normal()),
                                                              *info);
                                            }
                                        });
    }
    std::atomic<int> heard{0};
    // Not locked: a test reads it after its reply came or after heard reached the expected count.
    // The entry is pushed before the atomic increment, so seeing the count makes the entry visible
    // too.
    std::vector<UserInfo> requests;

private:
    std::shared_ptr<NotificationCenter> center_;
    std::function<std::optional<UserInfo>(const UserInfo&)> reply_;
    // Declared last, so it is destroyed first, before the reply function, the count and the list
    // that its callback uses.
    NotificationCenter::Observation observation_;
};

// Builds a reply carrying the request's own id, so that it matches the waiting call. Passing a
// bundle replaces the echoed one and makes a reply that has the right id but the wrong client. The
// request must be one that parseRequest accepts.
UserInfo replyTo(const UserInfo& request, channel::ScreenRect rect, std::optional<std::string> bundle = {}) {
    auto parsed = channel::parseRequest(request);
    return channel::encodeReply({parsed->id, bundle.value_or(parsed->bundle)}, rect);
}

// Away from the main thread, as the caret locator's queue is.
std::optional<channel::ScreenRect> ask(input::InputMethodCaret& caret, std::optional<std::string> client,
                                       std::chrono::milliseconds wait = 2000ms) {
    // The get() blocks until the call ends, so the references captured by the lambda stay valid.
    return std::async(std::launch::async, [&] { return caret.caretRect(client, wait); }).get();
}

// Source of request ids, shared by all tests in the process. It increments before returning, so
// the first value is 0x11, and no two requests get the same one.
std::uint64_t counter() {
    static std::atomic<std::uint64_t> next{0x10};
    return ++next;
}

} // namespace

class InputMethodCaretTest : public ::testing::Test {
protected:
    // Must stay above caret: members are built in order, and caret's initialiser already connects
    // to the session bus.
    qtest::DbusSession bus;
    input::InputMethodCaret caret{input::InputMethodIdentity::normal(), NotificationCenter::connectSession(), counter};
};

TEST_F(InputMethodCaretTest, AsksAndGetsTheRectangle) {
    Responder im([](const UserInfo& r) { return replyTo(r, {200, 500, 2, 18}); });
    caret.setEnabled(true);
    EXPECT_EQ(ask(caret, "dev.zed.Zed"), (channel::ScreenRect{200, 500, 2, 18}));
    ASSERT_EQ(im.requests.size(), 1u);
    auto request = channel::parseRequest(im.requests[0]);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->bundle, "dev.zed.Zed");
    EXPECT_TRUE(channel::isValidRequestID(request->id));
    // A second request has an id of its own.
    EXPECT_EQ(ask(caret, "dev.zed.Zed-Preview"), (channel::ScreenRect{200, 500, 2, 18}));
    ASSERT_EQ(im.requests.size(), 2u);
    EXPECT_NE(channel::parseRequest(im.requests[1])->id, request->id);
}

TEST_F(InputMethodCaretTest, NothingWhileDisabledOrForOtherClients) {
    Responder im([](const UserInfo& r) { return replyTo(r, {1, 2, 3, 4}); });
    EXPECT_EQ(ask(caret, "dev.zed.Zed", 300ms), std::nullopt);
    caret.setEnabled(true);
    EXPECT_EQ(ask(caret, "org.gnome.Terminal", 300ms), std::nullopt);
    EXPECT_EQ(ask(caret, std::nullopt, 300ms), std::nullopt);
    // Nothing was posted for any of them: the responder heard none.
    EXPECT_EQ(ask(caret, "dev.zed.Zed"), (channel::ScreenRect{1, 2, 3, 4}));
    EXPECT_EQ(im.heard.load(), 1);
    caret.setEnabled(false);
    EXPECT_EQ(ask(caret, "dev.zed.Zed", 300ms), std::nullopt);
    EXPECT_EQ(im.heard.load(), 1);
}

TEST_F(InputMethodCaretTest, RefusesTheMainThread) {
    Responder im([](const UserInfo& r) { return replyTo(r, {1, 2, 3, 4}); });
    caret.setEnabled(true);
    ASSERT_TRUE(input::isMainThread());
    // Called directly instead of through ask, so it runs on the test's own thread. The responder
    // would have answered a posted request with 1, 2, 3, 4.
    EXPECT_EQ(caret.caretRect("dev.zed.Zed", 300ms), std::nullopt);
    EXPECT_EQ(im.heard.load(), 0);
}

TEST_F(InputMethodCaretTest, RejectedRepliesEndByTimeout) {
    // The id is right but the bundle is that of another client, so the bundle alone makes the
    // reply unacceptable.
    Responder im([](const UserInfo& r) { return replyTo(r, {200, 500, 2, 18}, "dev.zed.Zed-Preview"); });
    caret.setEnabled(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(caret, "dev.zed.Zed", 250ms), std::nullopt);
    // Shows that the bad reply did not end the wait early. The bound is 10 ms below the 250 ms
    // asked for, to allow some slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);
    EXPECT_EQ(im.heard.load(), 1);
}

TEST_F(InputMethodCaretTest, IntegerNumbersAreRead) {
    // A reply written with integer types by another program.
    Responder im([](const UserInfo&) { return std::nullopt; });
    caret.setEnabled(true);
    // Asked in the background, because the main thread has to write the reply by hand while the
    // call is still waiting.
    auto answer = std::async(std::launch::async, [&] { return caret.caretRect("dev.zed.Zed", 3000ms); });
    ASSERT_TRUE(qtest::waitUntil([&] { return im.heard.load() == 1; }, 3000ms));
    const std::string id = channel::parseRequest(im.requests[0])->id;
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_open_user(&raw), 0);
    const std::string name = channel::replyName(input::InputMethodIdentity::normal());
    // A D-Bus signal takes interface and member separately, so the name is split at its last dot:
    // "a.b.C" gives interface "a.b" and member "C".
    const auto dot = name.rfind('.');
    // Six dictionary entries, each a key, a variant type and a value. The arguments are variadic,
    // so every C type must have the width its letter names: i and u are 32 bits, x and t are 64
    // bits, hence the explicit int64_t and uint64_t.
    ASSERT_GE(sd_bus_emit_signal(raw, NotificationCenter::objectPath, name.substr(0, dot).c_str(),
                                 name.substr(dot + 1).c_str(), "a{sv}", 6, "id", "s", id.c_str(), "bundle", "s",
                                 "dev.zed.Zed", "x", "i", -20, "y", "u", 40u, "w", "x", int64_t{0}, "h", "t",
                                 uint64_t{18}),
              0);
    // No event loop runs on this connection, so the queued signal is pushed out here before the
    // test blocks on the answer.
    sd_bus_flush(raw);
    EXPECT_EQ(answer.get(), (channel::ScreenRect{-20, 40, 0, 18}));
    sd_bus_unref(raw);
}

TEST_F(InputMethodCaretTest, ANewerRequestReplacesTheOlder) {
    // Answers only the second request, a while after it came.
    std::atomic<int> count{0};
    // The first request gets no reply, so the older call can end only by being replaced or by its
    // own timeout.
    Responder im([&](const UserInfo& r) -> std::optional<UserInfo> {
        if (++count == 2) {
            std::this_thread::sleep_for(100ms);
            return replyTo(r, {7, 8, 9, 10});
        }
        return std::nullopt;
    });
    caret.setEnabled(true);
    auto older = std::async(std::launch::async, [&] { return caret.caretRect("dev.zed.Zed", 5000ms); });
    // Fixes the order: the newer request is not made until the older one has reached the
    // responder.
    ASSERT_TRUE(qtest::waitUntil([&] { return im.heard.load() == 1; }, 3000ms));
    const auto start = std::chrono::steady_clock::now();
    auto newer = ask(caret, "dev.zed.Zed", 3000ms);
    EXPECT_EQ(older.get(), std::nullopt);
    // The older call was allowed 5000 ms, so ending within 3000 ms means it was replaced and did
    // not time out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_EQ(newer, (channel::ScreenRect{7, 8, 9, 10}));
}
