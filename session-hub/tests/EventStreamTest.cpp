/*
 * Checks a stream's order, end and timeouts, first with a producer thread and a blocking consumer,
 * then on a single thread.
 */
#include "session-hub/EventStream.hpp"

#include <gtest/gtest.h>
#include <thread>

using quillfen::hub::EventStream;
using namespace std::chrono_literals;

TEST(EventStream, DeliversInOrderAcrossThreadsThenEnds) {
    EventStream<int> stream;
    std::thread producer([&] {
        for (int i = 0; i < 10000; ++i) {
            stream.push(i);
        }
        stream.finish();
        stream.push(-1); // ignored after finish
    });
    int expected = 0;
    // Tests whether a value came, not the value itself, so the first item, 0, does not end the
    // loop.
    while (auto value = stream.pop()) {
        EXPECT_EQ(*value, expected++);
    }
    // The thread uses the stream by reference, so it must end before the stream goes out of scope.
    producer.join();
    EXPECT_EQ(expected, 10000);
    EXPECT_TRUE(stream.isFinished());
}

TEST(EventStream, TimedPopAndTryPop) {
    EventStream<int> stream;
    EXPECT_FALSE(stream.tryPop());
    EXPECT_FALSE(stream.pop(1ms));
    EXPECT_FALSE(stream.isFinished()); // a timeout is not the end
    stream.push(5);
    EXPECT_EQ(stream.size(), 1u);
    EXPECT_EQ(stream.pop(1ms), 5);
    stream.finish();
    EXPECT_FALSE(stream.pop(10s)); // returns at once once finished
    EXPECT_TRUE(stream.isFinished());
}
