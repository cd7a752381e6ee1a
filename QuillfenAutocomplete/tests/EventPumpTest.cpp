#include "QuillfenAutocomplete/EventPump.hpp"
#include "platform/EventLoop.hpp"
#include "testing/Process.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace quillfen::autocomplete;
using quillfen::hub::HubEvent;

TEST(EventPump, HandsOverTheNextEventOnlyAfterDone) {
    auto events = std::make_shared<quillfen::hub::HubEventStream>();
    quillfen::platform::EventLoop loop;
    loop.startThread("test.main");
    EventLoopExecutor main(loop);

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
        ASSERT_TRUE(quillfen::testing::waitUntil([&] { return count() == 1; }));
        // Still the first one: nothing more until it is done.
        loop.sync([] {});
        EXPECT_EQ(count(), 1u);
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(quillfen::testing::waitUntil([&] { return count() == i + 1; }));
            std::function<void()> done;
            {
                std::lock_guard lock(mutex);
                done = dones[i];
            }
            loop.sync(done);
        }
        events->finish();
    }
    EXPECT_TRUE(quillfen::testing::waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(handled, (std::vector<std::int32_t>{1, 2, 3}));
}
