// The Python build listing over 300 release tags whose SHA256SUMS each answer after
// 10 ms, read by one worker (the baseline) and by the listing's eight, from an empty tag
// cache each time. "speedup" is the one-worker time over the eight-worker time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/Clock.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "testing/HttpsServer.hpp"

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using namespace quillfen::runtimes;
namespace python = quillfen::runtimes::providers::python;

namespace {

constexpr int kTags = 300;
constexpr std::string_view kTriple = "aarch64-apple-darwin";

// The destructor's body runs before the members are destroyed, so the folder is deleted while the
// server and client still exist. The members then go in reverse order: the client before the
// server, and the server before the CA it was built from.
struct Fixture {
    fs::path base = fs::temp_directory_path() / ("quillfen-python-bench-" + std::to_string(::getpid()));
    std::unique_ptr<qtest::TestCa> ca;
    std::unique_ptr<qtest::HttpsServer> server;
    std::unique_ptr<HttpClient> client;
    std::vector<std::string> tags;

    Fixture() {
        fs::create_directories(base);
        ca = std::make_unique<qtest::TestCa>(base / "ca");
        server = std::make_unique<qtest::HttpsServer>(*ca);
        Config c = config();
        c.githubDownloadBase = server->base() + "/download";
        setConfig(c);
        for (int i = 0; i < kTags; ++i) {
            // Counting 28 days to a month keeps the 300 tags distinct and eight digits long: i = 0
            // gives 20230101, 27 gives 20230128, 28 gives 20230201 and 299 gives 20231120.
            std::string tag = fmt::format("2023{:02}{:02}", 1 + i / 28, 1 + i % 28);
            // Each tag lists one asset for kTriple, and i as the patch number makes every version
            // different: i = 37 gives cpython-3.7.37+20230210. The count check in BM_PythonListing
            // relies on one build per tag.
            qtest::Reply reply = qtest::Reply::ok(fmt::format(
                "ab  cpython-3.{}.{}+{}-{}-install_only_stripped.tar.gz\n", i % 10, i, tag, kTriple));
            reply.stall = std::chrono::milliseconds(10);
            server->serve("/download/astral-sh/python-build-standalone/releases/download/" + tag + "/SHA256SUMS", reply);
            tags.push_back(std::move(tag));
        }
        HttpClient::Options o;
        o.caFile = ca->caFile().string();
        o.caPath = "";
        client = std::make_unique<HttpClient>(o);
    }
    ~Fixture() { fs::remove_all(base); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Mean of the one-worker run, kept for the eight-worker run that follows it. It stays 0 if a
// filter leaves the first run out, and then no speedup is reported.
double oneWorkerSeconds = 0;

void BM_PythonListing(benchmark::State& state) {
    auto& f = fixture();
    const auto workers = static_cast<size_t>(state.range(0));
    const quillfen::platform::SteadyClock clock;
    FetchContext context{.cacheDir = f.base / "cache", .http = f.client.get(), .target = 0, .clock = &clock};
    double total = 0;
    for (auto _ : state) {
        // Emptying the cache is untimed but needed: tags cached by one iteration would spare the
        // next its requests.
        state.PauseTiming();
        fs::remove_all(context.cacheDir);
        fs::create_directories(context.cacheDir);
        python::ListingState listing;
        listing.tags = f.tags;
        listing.context = &context;
        listing.cacheDir = context.cacheDir;
        listing.triple = std::string(kTriple);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        python::runListing(listing, workers);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (listing.builds.size() != static_cast<size_t>(kTags)) {
            state.SkipWithError("the listing lost builds");
        }
    }
    const double mean = total / static_cast<double>(state.iterations());
    if (workers == 1) {
        oneWorkerSeconds = mean;
    } else if (oneWorkerSeconds > 0) {
        state.counters["speedup"] = oneWorkerSeconds / mean;
    }
}

} // namespace

// Arg(1) has to stay ahead of Arg(8), which divides by its result. Real time is used because the
// work is mostly waiting for replies, which processor time would miss.
BENCHMARK(BM_PythonListing)->Arg(1)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
