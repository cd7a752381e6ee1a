// Shell transport speed: the frame decoder against a plain memchr scan of the same
// bytes, and the time from a shell's pipe write to the event reaching a consumer while
// 50 shells are attached.
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "testing/TempHome.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace quillfen;
using Clock = std::chrono::steady_clock;

namespace {

// One 64 KiB read's worth of typical traffic: edits, grid reports, prompts.
std::string trafficBuffer() {
    std::vector<std::string> frames{
        protocol::Frame{{"E", "1042", "start", "main", "git commit -m 'fix the frame decoder'", "", "1712345678.25"}}.encode(),
        protocol::Frame{{"G", "1042", "12", "40", "48", "160", "9", "18", "1440", "864"}}.encode(),
        protocol::Frame{{"P", "0", "/home/user/src/quillfen"}}.encode(),
        protocol::Frame{{"K", "tab", "1043"}}.encode(),
        protocol::Frame{{"Q", "77", "/home/user/src/quillfen", "git", "node", "python"}}.encode(),
    };
    std::string buffer;
    for (std::size_t i = 0; buffer.size() < protocol::FrameDecoder::defaultMaxPending / 16; ++i) {
        buffer += frames[i % frames.size()];
    }
    return buffer;
}

std::size_t memchrScan(std::string_view buffer) {
    std::size_t frames = 0;
    const char* p = buffer.data();
    const char* end = p + buffer.size();
    while (auto* hit = static_cast<const char*>(std::memchr(p, protocol::FrameByte::end, static_cast<std::size_t>(end - p)))) {
        ++frames;
        p = hit + 1;
    }
    return frames;
}

// Runs body against a memchr scan of the same buffer, one after the other in every
// iteration so both see the same machine (a busy neighbour on a shared core slows the
// decoder far more than memchr). The reported time is the body's; "vs_memchr" is the
// decoder's throughput relative to the scan: 1.0 means as fast.
template <class Body>
void againstMemchr(benchmark::State& state, std::string_view buffer, Body&& body) {
    Clock::duration bodyTime{};
    Clock::duration scanTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        body();
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(memchrScan(buffer));
        auto t2 = Clock::now();
        bodyTime += t1 - t0;
        scanTime += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["vs_memchr"] = std::chrono::duration<double>(scanTime).count() /
                                  std::chrono::duration<double>(bodyTime).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_MemchrScan(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(memchrScan(buffer));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(BM_MemchrScan);

// What the visitors below count. Static on purpose: a counter on the benchmark's stack
// shares its low address bits with the decoder's field views in some stack layouts, and
// the store-to-load false dependency (4K aliasing) that follows made the figure swing
// between 0.35 and 0.55 of memchr from one process start to the next.
std::size_t visited = 0;

// The hub's path: frames handed over as views, no allocation for valid text.
void BM_FeedVisitor(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    protocol::FrameDecoder decoder;
    visited = 0;
    againstMemchr(state, buffer, [&] {
        decoder.feed(buffer, [](std::span<const std::string_view> f) { visited += f.size(); });
    });
    benchmark::DoNotOptimize(visited);
}
BENCHMARK(BM_FeedVisitor)->UseManualTime();

// The list-returning feed: every field becomes its own string.
void BM_FeedLists(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    protocol::FrameDecoder decoder;
    againstMemchr(state, buffer, [&] { benchmark::DoNotOptimize(decoder.feed(buffer)); });
}
BENCHMARK(BM_FeedLists)->UseManualTime();

// Pieces of one read's size, as the hub feeds them, with frames cut at the edges.
void BM_FeedVisitorInReads(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    const std::size_t read = static_cast<std::size_t>(state.range(0));
    protocol::FrameDecoder decoder;
    visited = 0;
    againstMemchr(state, buffer, [&] {
        for (std::size_t at = 0; at < buffer.size(); at += read) {
            decoder.feed(std::string_view(buffer).substr(at, read), [](std::span<const std::string_view>) { ++visited; });
        }
    });
    benchmark::DoNotOptimize(visited);
}
BENCHMARK(BM_FeedVisitorInReads)->Arg(4096)->Arg(65536)->UseManualTime();

// 50 live shells attached to one hub; each iteration writes one frame into one shell's
// up pipe and waits until the consumer has popped its event.
void BM_EventLatency50Shells(benchmark::State& state) {
    constexpr int shells = 50;
    testing::TempHome home;
    hub::ChannelDirectory dir = hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    std::vector<pid_t> children;
    for (int i = 0; i < shells; ++i) {
        pid_t pid = -1;
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "600";
        char* argv[] = {sleepPath, seconds, nullptr};
        if (posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            return;
        }
        children.push_back(pid);
        ::mkfifo(dir.pipePath(pid, hub::ChannelDirectory::Direction::up).c_str(), 0600);
        ::mkfifo(dir.pipePath(pid, hub::ChannelDirectory::Direction::down).c_str(), 0600);
    }
    {
        hub::SessionHub sessionHub(dir);
        sessionHub.start();
        auto events = sessionHub.events();
        std::vector<platform::UniqueFd> writers;
        for (pid_t pid : children) {
            writers.emplace_back(::open(dir.pipePath(pid, hub::ChannelDirectory::Direction::up).c_str(),
                                        O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        }
        while (events->tryPop()) {
        }
        std::string frame = protocol::Frame{{"E", "1", "start", "main", "git status", "", "1712345678.5"}}.encode();
        std::size_t next = 0;
        for (auto _ : state) {
            int fd = writers[next++ % writers.size()].get();
            if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
                state.SkipWithError("write failed");
                break;
            }
            auto event = events->pop(std::chrono::seconds(10));
            if (!event || event->kind() != hub::HubEvent::Case::message) {
                state.SkipWithError("no message event");
                break;
            }
        }
        state.counters["shells"] = static_cast<double>(sessionHub.sessionPIDs().size());
        sessionHub.stop();
    }
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_EventLatency50Shells)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
