// Completion engine hot paths, each against a baseline in the same run:
// - the matcher over 10,000 candidates (baseline: a plain byte prefix test);
// - git refs from a repository with 5,000 loose and 50,000 packed refs, answered from
//   the cache (stamp checks only) against a full rebuild;
// - a large real manual page (bash) through the man page parser, against turning the
//   same HTML into plain text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "QuillfenCompletion/GitRefs.hpp"
#include "QuillfenCompletion/ManPageParser.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "platform/Subprocess.hpp"

namespace fs = std::filesystem;
using namespace quillfen::completion;

namespace {

// The list is built once, on the first call, and the same strings serve all matcher benchmarks.
// Callers receive a copy and bind it to a reference before their loop, so neither the building nor
// the copying is timed.
std::vector<std::string> candidates() {
    static const std::vector<std::string> list = [] {
        const char* words[] = {"commit", "checkout", "cherry", "pick", "config", "clone", "remote", "rebase",
                               "status", "branch", "fetch", "merge", "stash", "verify", "option", "Build"};
        std::vector<std::string> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            // Mixes dashed and plain names. For i = 3 this gives "--pick-commit3", for i = 17
            // "checkout-checkout17". The number at the end keeps all names distinct.
            std::string c = (i % 3 == 0) ? "--" : "";
            c += words[i % 16];
            c += (i % 2) ? "-" : "";
            c += words[(i / 16) % 16];
            c += std::to_string(i);
            out.push_back(std::move(c));
        }
        return out;
    }();
    return list;
}

void BM_MatcherBaselinePrefix(benchmark::State& state) {
    const auto& list = candidates();
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& c : list) {
            // Names starting with "--" fail at the first byte, so this is close to the least work
            // a matcher could do per candidate.
            hits += c.starts_with("co") ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    // Counts candidates, not passes over the list, so the rate can be set directly against that of
    // the fuzzy benchmark.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_MatcherBaselinePrefix);

// Runs the same loop as the prefix baseline with only the test swapped, so the difference between
// the two is the cost of Matcher::match.
void BM_MatcherFuzzy10k(benchmark::State& state, const char* query) {
    const auto& list = candidates();
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& c : list) {
            hits += Matcher::match(c, query, Fuzzy::allowed) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
// "co" is a plain prefix of words such as "commit" and "config", the same text the baseline looks
// for.
BENCHMARK_CAPTURE(BM_MatcherFuzzy10k, co, "co");
// No word contains "cmt" as a run, but "commit" has its letters in that order.
BENCHMARK_CAPTURE(BM_MatcherFuzzy10k, cmt, "cmt");
// Adds a capital to the query; in the list, a capital B occurs only in "Build".
BENCHMARK_CAPTURE(BM_MatcherFuzzy10k, Brc, "Brc");

// Writes the files of a git directory by hand instead of running git. The process id in the folder
// name keeps simultaneous runs apart.
struct BigRepository {
    fs::path root;
    BigRepository() {
        root = fs::temp_directory_path() / ("quillfen-gitrefs-bench-" + std::to_string(::getpid()));
        fs::path git = root / "repo/.git";
        fs::create_directories(git / "refs/tags");
        std::ofstream(git / "HEAD") << "ref: refs/heads/main\n";
        std::ofstream(git / "config") << "[remote \"origin\"]\n\turl = https://x@example.com/r.git\n[alias]\n\tco = checkout\n";
        for (int i = 0; i < 5000; ++i) {
            // Spreads the loose branches over 50 folders of 100 files each, so a scan has to
            // descend: i = 57 becomes team7/feature-57.
            fs::path dir = git / "refs/heads" / ("team" + std::to_string(i % 50));
            fs::create_directories(dir);
            std::ofstream(dir / ("feature-" + std::to_string(i))) << "0123456789abcdef0123456789abcdef01234567\n";
        }
        std::ofstream packed(git / "packed-refs");
        packed << "# pack-refs with: peeled fully-peeled sorted\n";
        for (int i = 0; i < 50000; ++i) {
            // Of each five packed refs one is a tag, one a remote branch and three are local
            // branches. That makes 30,000 packed local branches beside the 5,000 loose ones, with
            // no name in both sets.
            const char* kind = (i % 5 == 0) ? "refs/tags/v" : (i % 5 == 1) ? "refs/remotes/origin/b" : "refs/heads/old-";
            packed << "0123456789abcdef0123456789abcdef01234567 " << kind << i << "\n";
        }
    }
    ~BigRepository() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string folder() const { return (root / "repo").string(); }
};

// Built on first use and shared by the git benchmarks, so the many files are written once, outside
// the timed loops, and removed when the program exits.
const BigRepository& bigRepository() {
    static BigRepository repo;
    return repo;
}

void BM_GitRefsCacheHit(benchmark::State& state) {
    const BigRepository& repo = bigRepository();
    GitRefs refs("/nonexistent-home", std::nullopt);
    // This untimed call fills the cache, so the loop measures later calls: the stamp checks plus
    // building the suggestion list. Its size is reported as the branches counter.
    std::size_t n = refs.suggestions(NativeGenerator::gitBranches, repo.folder()).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(refs.suggestions(NativeGenerator::gitBranches, repo.folder()));
    }
    state.counters["branches"] = static_cast<double>(n);
}
BENCHMARK(BM_GitRefsCacheHit)->Unit(benchmark::kMillisecond);

// The cache hit alone (stamp checks and a shared snapshot), without building suggestions.
void BM_GitRefsSnapshotHit(benchmark::State& state) {
    const BigRepository& repo = bigRepository();
    GitRefs refs("/nonexistent-home", std::nullopt);
    auto located = GitRefs::locateRepository(repo.folder());
    // Fills the cache for this pair of directories before timing starts; the loop asks for the
    // same pair.
    refs.snapshot(located->gitDirectory, located->commonDirectory);
    for (auto _ : state) {
        benchmark::DoNotOptimize(refs.snapshot(located->gitDirectory, located->commonDirectory));
    }
}
BENCHMARK(BM_GitRefsSnapshotHit)->Unit(benchmark::kMillisecond);

void BM_GitRefsRebuild(benchmark::State& state) {
    const BigRepository& repo = bigRepository();
    for (auto _ : state) {
        GitRefs refs("/nonexistent-home", std::nullopt); // empty cache: every call rebuilds
        benchmark::DoNotOptimize(refs.suggestions(NativeGenerator::gitBranches, repo.folder()));
    }
}
BENCHMARK(BM_GitRefsRebuild)->Unit(benchmark::kMillisecond);

// The page is looked up and converted at most once, and both manual page benchmarks use the
// result. A missing page is remembered too, so both are then skipped.
std::optional<std::string> bashPageHtml() {
    static const std::optional<std::string> html = []() -> std::optional<std::string> {
        ManPages pages(ManPages::defaultDirectories(), "/usr/bin/mandoc", 10.0);
        std::optional<std::string> page = pages.findPage("bash", std::nullopt);
        if (!page) {
            return std::nullopt;
        }
        return pages.runMandoc(*page);
    }();
    return html;
}

void BM_ManPageBaselinePlainText(benchmark::State& state) {
    std::optional<std::string> html = bashPageHtml();
    if (!html) {
        state.SkipWithError("no bash manual page installed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ManPageParser::plainText(*html));
    }
    // Both manual page benchmarks count the bytes of the HTML input, which makes their throughputs
    // comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html->size()));
}
BENCHMARK(BM_ManPageBaselinePlainText)->Unit(benchmark::kMillisecond);

void BM_ManPageParseBash(benchmark::State& state) {
    std::optional<std::string> html = bashPageHtml();
    if (!html) {
        state.SkipWithError("no bash manual page installed");
        return;
    }
    // These keep the counts of the last iteration; the input does not change, so one iteration is
    // enough for the counters.
    std::size_t entries = 0;
    std::size_t options = 0;
    for (auto _ : state) {
        auto e = ManPageParser::entries(*html);
        // The options are drawn from the entries just parsed, so the time covers both stages.
        auto o = ManPageParser::options(e);
        entries = e.size();
        options = o.size();
        benchmark::DoNotOptimize(o);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(html->size()));
    state.counters["html_bytes"] = static_cast<double>(html->size());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["options"] = static_cast<double>(options);
}
BENCHMARK(BM_ManPageParseBash)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
