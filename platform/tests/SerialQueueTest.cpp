#include "platform/SerialQueue.hpp"
#include "platform/Subprocess.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using quillfen::platform::QueuePriority;
using quillfen::platform::SerialQueue;
using quillfen::platform::threadNameFor;

TEST(SerialQueue, RunsTasksInOrderOnOneThreadFromManyProducers) {
    SerialQueue queue("quillfen.test");
    std::vector<int> seen; // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 200; ++i) {
                queue.async([&, p, i] {
                    if (running.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen.push_back(p * 1000 + i);
                    running.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    auto result = queue.syncResult([&] { return seen; });
    ASSERT_EQ(result.size(), 800u);
    EXPECT_FALSE(overlapped);
    // Each producer's tasks keep their order.
    std::vector<int> last(4, -1);
    for (int v : result) {
        int p = v / 1000, i = v % 1000;
        EXPECT_EQ(i, last[p] + 1);
        last[p] = i;
    }
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndRethrows) {
    SerialQueue queue("q");
    int value = 0;
    queue.async([&] { value = 41; });
    queue.sync([&] { value += 1; });
    EXPECT_EQ(value, 42);
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(queue.syncResult([] { return 7; }), 7);
}

TEST(SerialQueue, SyncFromItsOwnQueueIsRefused) {
    SerialQueue queue("q");
    bool refused = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        try {
            queue.sync([] {});
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, ThreadNameIsCutToFifteenBytes) {
    struct Case {
        std::string label, expected;
    };
    for (const auto& c : std::vector<Case>{{"quillfen.session-hub", "quillfen.sessio"},
                                           {"short", "short"},
                                           {"exactly15bytes!", "exactly15bytes!"},
                                           // the 'é' would straddle byte 15: it goes whole
                                           {"abcdefghijklmn\xC3\xA9z", "abcdefghijklmn"}}) {
        EXPECT_EQ(threadNameFor(c.label), c.expected) << c.label;
        SerialQueue queue(c.label);
        std::string name = queue.syncResult([] {
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            return std::string(buffer);
        });
        EXPECT_EQ(name, c.expected);
    }
}

TEST(SerialQueue, DestructionRunsQueuedTasks) {
    std::atomic<int> count{0};
    {
        SerialQueue queue("q");
        queue.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 50; ++i) {
            queue.async([&] { ++count; });
        }
    }
    EXPECT_EQ(count.load(), 50);
}

// A background queue's tasks run at the lowest priority, and so do the threads and
// processes they start; a normal queue's at its creator's.
TEST(SerialQueue, BackgroundWorkAndWhatItStartsRunAtTheLowestPriority) {
    const auto niceness = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); };
    const int own = niceness();
    for (const auto& [priority, expected] : {std::pair{QueuePriority::normal, own}, std::pair{QueuePriority::background, 19}}) {
        SerialQueue queue("quillfen.test", priority);
        const auto [task, thread, child] = queue.syncResult([&] {
            int started = -100;
            std::thread([&] { started = niceness(); }).join();
            quillfen::platform::SubprocessOptions options;
            options.argv = {"/usr/bin/nice"}; // prints its own niceness
            return std::tuple{niceness(), started, quillfen::platform::Subprocess::run(options).stdoutData};
        });
        EXPECT_EQ(task, expected);
        EXPECT_EQ(thread, expected);
        EXPECT_EQ(child, std::to_string(expected) + "\n");
    }
    EXPECT_EQ(niceness(), own) << "the creating thread keeps its own";
}
