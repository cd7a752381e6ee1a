// Install of a 200 MiB fixture from the loopback HTTPS server by quillfen-runtimes-testbed
// against `curl | tee >(sha256sum) | tar -x` of the same file in the same run, with the
// peak memory of each; and the SHA-256 of the download path against `openssl dgst -sha256`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtimes/src/http/HttpClient.hpp"
#include "testing/HttpsServer.hpp"

extern char** environ;

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using namespace quillfen::runtimes;

namespace {

// 209,715,200 bytes, written as twenty parts of 10,485,760 bytes each.
constexpr size_t kSize = 200u << 20;

// Runs a program, waits, and gives its peak resident size in KiB.
long runMeasured(const std::vector<std::string>& args, const fs::path& stdoutPath = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The flags serve both uses: a part file of the fixture is created or emptied first, while for
    // the default /dev/null they change nothing.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Aborts instead of marking a benchmark as failed, since the fixture's constructor also calls
    // this and has no benchmark state to report to.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::abort();
    }
    // On Linux this is in KiB and covers the child and the descendants it waited for. It is the
    // largest single process among them, not their sum, so a pipeline's figure is that of its
    // biggest member.
    return usage.ru_maxrss;
}

struct Fixture {
    fs::path base;
    std::unique_ptr<qtest::TestCa> ca;
    std::unique_ptr<qtest::HttpsServer> server;
    fs::path archive;
    std::string url;

    Fixture() {
        base = fs::temp_directory_path() / ("quillfen-downloads-bench-" + std::to_string(::getpid()));
        fs::create_directories(base);
        ca = std::make_unique<qtest::TestCa>(base / "ca");
        server = std::make_unique<qtest::HttpsServer>(*ca);
        // Random bytes do not compress, so the archive is about 200 MiB as downloaded. It
        // is made by other processes, and hashed in pieces, so that this process stays
        // small: a spawned child's peak memory starts from its parent's.
        archive = base / "fixture-1.0.0.tar.gz";
        fs::path tree = base / "src/fixture-1.0.0";
        fs::create_directories(tree / "bin");
        fs::create_directories(tree / "lib");
        std::ofstream(tree / "bin/fixture") << "#!/bin/sh\necho 1.0.0\n";
        // tar records the mode, so the script is still executable once the archive is unpacked.
        fs::permissions(tree / "bin/fixture", fs::perms(0755));
        for (int i = 0; i < 20; ++i) {
            runMeasured({"/usr/bin/head", "-c", std::to_string(kSize / 20), "/dev/urandom"},
                        tree / "lib" / ("part" + std::to_string(i)));
        }
        runMeasured({"/usr/bin/tar", "-C", (base / "src").string(), "-czf", archive.string(), "fixture-1.0.0"});
        fs::remove_all(base / "src");
        std::ifstream in(archive, std::ios::binary);
        http::Sha256Stream hasher;
        std::vector<char> piece(1 << 20);
        // The last read usually falls short and fails, yet leaves bytes in the buffer, hence the
        // gcount test. A file of 2.5 MiB gives two full pieces, then a failed read with 524,288
        // bytes that are still hashed, then a read of 0 that ends the loop.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            hasher.update(std::string_view(piece.data(), static_cast<size_t>(in.gcount())));
        }
        std::string sha = hasher.finishHex();
        url = server->base() + "/fixture/1.0.0/fixture-1.0.0.tar.gz";
        server->serve("/fixture/releases-0.json", qtest::Reply::ok(R"([{"version":"1.0.0"}])"));
        qtest::Reply file;
        file.file = archive;
        server->serve("/fixture/1.0.0/fixture-1.0.0.tar.gz", file);
        // Same layout as a sha256sum line: the hex digest, two spaces, the file name. The digest
        // comes from the finished archive, so this has to follow the hashing loop.
        server->serve("/fixture/1.0.0/fixture-1.0.0.tar.gz.sha256",
                      qtest::Reply::ok(sha + "  fixture-1.0.0.tar.gz\n"));
        nlohmann::json config = {{"base", server->base()}, {"ca_file", ca->caFile().string()}};
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before a child process is started to read them.
        std::ofstream(base / "testbed.json") << config.dump();
        ::setenv("QUILLFEN_TESTBED_CONFIG", (base / "testbed.json").c_str(), 1);
        ::setenv("QUILLFEN_RUNTIMES", (base / "store").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    }
    ~Fixture() { fs::remove_all(base); }
};

// Built on first use and shared by all four benchmarks, so the archive is made once per run. A
// benchmark that calls this before its loop keeps that work out of its time.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_TestbedInstall(benchmark::State& state) {
    auto& f = fixture();
    const std::string testbed =
        (fs::canonical("/proc/self/exe").parent_path().parent_path() / "Quillfen.app/Contents/MacOS/quillfen-runtimes-testbed")
            .string();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the second iteration would find fixture 1.0.0 already in the store.
        fs::remove_all(f.base / "store");
        state.ResumeTiming();
        peak = std::max(peak, runMeasured({testbed, "install", "fixture@1.0.0"}));
    }
    // Counts the archive's compressed size per iteration, as the curl pipeline does, so the two
    // rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(f.archive)));
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

void BM_CurlTeeShaTar(benchmark::State& state) {
    auto& f = fixture();
    fs::path out = f.base / "tar-out";
    // The >( ) form is a bash feature, hence /bin/bash and not sh below. tee sends the same bytes
    // to the hash and to tar, and the exit status checked is that of tar, the last command in the
    // pipe.
    std::string script = "curl -s --cacert '" + f.ca->caFile().string() + "' '" + f.url +
                         "' | tee >(sha256sum >/dev/null) | tar -xz -C '" + out.string() + "'";
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        // tar -C needs the folder to exist, so it is made again after each removal.
        fs::create_directories(out);
        state.ResumeTiming();
        peak = std::max(peak, runMeasured({"/bin/bash", "-c", script}));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(f.archive)));
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

// The download path's hashing: 128 KiB pieces, as the client hands them over.
void BM_DownloadPathSha256(benchmark::State& state) {
    auto& f = fixture();
    std::ifstream in(f.archive, std::ios::binary);
    // The whole archive is read into memory before the loop, so the time covers hashing and no
    // disk reads.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        http::Sha256Stream sha;
        // substr cuts the last piece to what is left: 300 KiB would be hashed as 128, 128 and 44
        // KiB.
        for (size_t at = 0; at < bytes.size(); at += 128 * 1024) {
            sha.update(std::string_view(bytes).substr(at, 128 * 1024));
        }
        benchmark::DoNotOptimize(sha.finishHex());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_OpensslDgst(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // This time includes starting openssl and reading the file, which BM_DownloadPathSha256
        // leaves out.
        runMeasured({"/usr/bin/openssl", "dgst", "-sha256", f.archive.string()});
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(f.archive)));
}

} // namespace

// The two benchmarks that report peak memory come before BM_DownloadPathSha256, which holds the
// whole archive in this process and could raise the peak a later child starts from. Real time is
// used because the work of the children is not in this process's processor time.
BENCHMARK(BM_TestbedInstall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurlTeeShaTar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DownloadPathSha256)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpensslDgst)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
