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

// Throughput of the decoder relative to memchr over the same buffer, measured in
// this run: 1.0 means as fast as the scan.
void reportRatio(benchmark::State& state, std::string_view buffer, Clock::duration decoderTime) {
    auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        benchmark::DoNotOptimize(memchrScan(buffer));
    }
    auto memchrTime = Clock::now() - start;
    state.counters["vs_memchr"] = std::chrono::duration<double>(memchrTime).count() /
                                  std::chrono::duration<double>(decoderTime).count();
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

// The hub's path: frames handed over as views, no allocation for valid text.
void BM_FeedVisitor(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    protocol::FrameDecoder decoder;
    std::size_t fields = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        decoder.feed(buffer, [&](std::span<const std::string_view> f) { fields += f.size(); });
    }
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(fields);
    reportRatio(state, buffer, elapsed);
}
BENCHMARK(BM_FeedVisitor);

// The list-returning feed: every field becomes its own string.
void BM_FeedLists(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    protocol::FrameDecoder decoder;
    auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.feed(buffer));
    }
    auto elapsed = Clock::now() - start;
    reportRatio(state, buffer, elapsed);
}
BENCHMARK(BM_FeedLists);

// Pieces of one read's size, as the hub feeds them, with frames cut at the edges.
void BM_FeedVisitorInReads(benchmark::State& state) {
    std::string buffer = trafficBuffer();
    const std::size_t read = static_cast<std::size_t>(state.range(0));
    protocol::FrameDecoder decoder;
    std::size_t frames = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        for (std::size_t at = 0; at < buffer.size(); at += read) {
            decoder.feed(std::string_view(buffer).substr(at, read), [&](std::span<const std::string_view>) { ++frames; });
        }
    }
    auto elapsed = Clock::now() - start;
    benchmark::DoNotOptimize(frames);
    reportRatio(state, buffer, elapsed);
}
BENCHMARK(BM_FeedVisitorInReads)->Arg(4096)->Arg(65536);

// 50 live shells attached to one hub; each iteration writes one frame into one shell's
// up pipe and waits until the consumer has popped its event.
void BM_EventLatency50Shells(benchmark::State& state) {
    constexpr int shells = 50;
    testing::TempHome home;
    hub::ChannelDirectory dir = hub::ChannelDirectory().prepare();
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
