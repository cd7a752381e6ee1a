#include "QuillfenAutocomplete/EventPump.hpp"
#include "ControllerHarness.hpp"
#include "platform/EventLoop.hpp"
#include "platform/Executors.hpp"
#include "testing/Process.hpp"

#include <algorithm>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quillfen::autocomplete;
using namespace quillfen::autocomplete::test;
using quillfen::hub::HubEvent;
namespace qtest = quillfen::testing;

TEST(EventPump, HandsOverTheNextEventOnlyAfterDone) {
    auto events = std::make_shared<quillfen::hub::HubEventStream>();
    quillfen::platform::EventLoop loop;
    loop.startThread("test.main");
    quillfen::platform::EventLoopExecutor main(loop);

    std::mutex mutex;
    std::vector<std::int32_t> handled;
    std::vector<std::function<void()>> dones;
    std::atomic<bool> ended{false};
    {
        EventPump pump(
            events, main,
            [&](const HubEvent& event, std::function<void()> done) {
                EXPECT_TRUE(loop.isLoopThread());
                std::lock_guard lock(mutex);
                handled.push_back(event.pid());
                dones.push_back(std::move(done));
            },
            [&] { ended = true; });
        for (std::int32_t pid : {1, 2, 3}) {
            events->push(HubEvent::attached(pid));
        }
        auto count = [&] {
            std::lock_guard lock(mutex);
            return handled.size();
        };
        ASSERT_TRUE(qtest::waitUntil([&] { return count() == 1; }));
        // Still the first one: nothing more until it is done.
        loop.sync([] {});
        EXPECT_EQ(count(), 1u);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(qtest::waitUntil([&] { return count() == i + 1; }));
            std::function<void()> done;
            {
                std::lock_guard lock(mutex);
                done = dones[i];
            }
            loop.sync(done);
        }
        events->finish();
    }
    EXPECT_TRUE(qtest::waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(handled, (std::vector<std::int32_t>{1, 2, 3}));
}

// A shell floods its pipe with edits and grid reports while the main thread is busy;
// then the person types one more key. Only the newest edit waits for the controller, so
// the key is answered without working through the flood.
TEST(EventPump, ABurstOfEditsLeavesOnlyTheNewestForTheController) {
    ControllerHarness h;
    auto shell = h.attach();
    HeldExecutor main;
    std::vector<std::uint64_t> edits; // test thread only: main runs here
    std::size_t mostWaiting = 0;
    EventPump pump(
        h.sessions.events(), main,
        [&](const HubEvent& event, std::function<void()> done) {
            const auto* message = event.get<HubEvent::Message>();
            if (const auto* edit = message ? message->message.get<quillfen::protocol::EditState>() : nullptr) {
                edits.push_back(edit->seq);
            }
            h.controller->handle(event, std::move(done));
        },
        [] {});

    constexpr std::uint64_t burst = 3000;
    std::string bytes;
    for (std::uint64_t seq = 1; seq <= burst; ++seq) {
        bytes += quillfen::protocol::Frame{edit(seq, "git ch")}.encode();
        bytes += quillfen::protocol::Frame{gridReport(seq)}.encode();
    }
    const std::size_t half = bytes.size() / 2;
    ASSERT_NO_FATAL_FAILURE(shell->writeAll(std::string_view(bytes).substr(0, half)));
    mostWaiting = pump.waiting();
    ASSERT_NO_FATAL_FAILURE(shell->writeAll(std::string_view(bytes).substr(half)));
    ASSERT_NO_FATAL_FAILURE(shell->writeAll(quillfen::protocol::Frame{edit(burst + 1, "git cl")}.encode()));
    // The main thread comes back once the hub has read everything and the pump has taken it.
    ASSERT_TRUE(qtest::waitUntil([&] { return shell->unread() == 0 && h.sessions.events()->size() == 0; }));
    mostWaiting = std::max(mostWaiting, pump.waiting());
    EXPECT_LE(mostWaiting, 4u) << "the two newest edits with their grid reports at most";

    ASSERT_TRUE(qtest::waitUntil([&] {
        main.runAll();
        h.settle();
        return !edits.empty() && edits.back() == burst + 1;
    })) << edits.size() << " edits handled, the last " << (edits.empty() ? 0 : edits.back());
    // The first edit may have been handed over before the rest came; then the newest edit
    // of the flood, which anchors the line with its grid report, and the key's.
    EXPECT_LE(edits.size(), 3u);
    EXPECT_TRUE(std::is_sorted(edits.begin(), edits.end()));
    ASSERT_FALSE(h.presenter->shown.empty());
    EXPECT_EQ(h.presenter->names(h.presenter->shown.size() - 1), std::vector<std::string>{"clone"});
    h.sessions.stop();
}

// The app's main loop has stopped for good (SIGTERM) while the pump still had an event
// for it: the pump ends anyway, and the task left in the loop's queue hands nothing over.
TEST(EventPump, EndsWhenTheMainLoopHasStoppedWithAnEventPosted) {
    struct Shared {
        std::shared_ptr<quillfen::hub::HubEventStream> events = std::make_shared<quillfen::hub::HubEventStream>();
        HeldExecutor stopped;
        std::atomic<int> handled{0};
        std::atomic<int> ended{0};
        std::unique_ptr<EventPump> pump;
        std::atomic<bool> gone{false};
    };
    // Shared with a thread that may never return when the pump hangs.
    auto shared = std::make_shared<Shared>();
    shared->pump = std::make_unique<EventPump>(
        shared->events, shared->stopped, [shared = shared.get()](const HubEvent&, std::function<void()> done) {
            ++shared->handled;
            done();
        },
        [shared = shared.get()] { ++shared->ended; });
    shared->events->push(HubEvent::detached(1));
    shared->events->push(HubEvent::detached(2));
    ASSERT_TRUE(qtest::waitUntil([&] { return shared->stopped.size() == 1; })) << "the first event was posted";
    shared->events->finish(); // the hub stopped

    std::thread([shared] {
        shared->pump.reset();
        shared->gone = true;
    }).detach();
    ASSERT_TRUE(qtest::waitUntil([&] { return shared->gone.load(); })) << "the pump waits for the stopped loop";

    // Were the loop's queue run after all, no event reaches the handler of a delegate that is gone.
    shared->stopped.runAll();
    EXPECT_EQ(shared->handled.load(), 0);
    EXPECT_EQ(shared->ended.load(), 1);
}

// A main actor run by hand that notes the thread each task was posted from.
class PosterNotingExecutor : public HeldExecutor {
public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            posters_.push_back(std::this_thread::get_id());
        }
        HeldExecutor::post(std::move(task));
    }
    std::vector<std::thread::id> posters() const {
        std::lock_guard lock(mutex_);
        return posters_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> posters_;
};

// A hub event reaches the main executor in one hand-over: posted by the thread that pushed
// it, with no thread of the pump's own in between. What was pushed before the pump was
// made is posted by the pump's maker.
TEST(EventPump, PostsToTheMainExecutorFromThePushingThread) {
    auto events = std::make_shared<quillfen::hub::HubEventStream>();
    events->push(HubEvent::attached(1));
    PosterNotingExecutor main;
    std::vector<std::int32_t> handled; // test thread only: main runs here
    EventPump pump(
        events, main,
        [&](const HubEvent& event, std::function<void()> done) {
            handled.push_back(event.pid());
            done();
        },
        [] {});
    ASSERT_TRUE(qtest::waitUntil([&] { return main.posters().size() == 1; }));
    EXPECT_EQ(main.posters()[0], std::this_thread::get_id());
    main.runAll();

    std::thread::id pusher;
    std::thread([&] {
        pusher = std::this_thread::get_id();
        events->push(HubEvent::attached(2));
    }).join();
    ASSERT_TRUE(qtest::waitUntil([&] { return main.posters().size() == 2; }));
    EXPECT_EQ(main.posters()[1], pusher);
    main.runAll();
    EXPECT_EQ(handled, (std::vector<std::int32_t>{1, 2}));
    events->finish(); // as a stopped hub does, before the pump goes
}
