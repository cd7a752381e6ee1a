// Start-up cost of the quillfen tool as a whole process, against /bin/true.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path tool() {
    // bench/<name> sits beside the bundle tree in the build folder.
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "Quillfen.app/Contents/MacOS/quillfen";
}

// Goes up from this source file's compiled-in path to the folder above bench, so the fixtures are
// read from the source tree and not from the build folder.
std::string specs() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "quillfen/tests/fixtures/specs").string();
}

// Takes argv by value because posix_spawn wants mutable char pointers. args points into those
// strings, so argv must not change while the loop runs.
void runWhole(benchmark::State& state, std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        // posix_spawn does not search PATH, so args[0] has to be a path to the program.
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A command that fails early would look fast, so a signal or a non-zero exit ends the run
        // as an error. Leaving by break still reaches the destroy call below.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the command failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_BinTrue(benchmark::State& state) { runWhole(state, {"/bin/true"}); }
void BM_QuillfenDir(benchmark::State& state) { runWhole(state, {tool().string(), "dir"}); }
void BM_QuillfenCompleteGitCh(benchmark::State& state) {
    runWhole(state, {tool().string(), "complete", "--specs", specs(), "git ch"});
}

} // namespace

BENCHMARK(BM_BinTrue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuillfenDir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuillfenCompleteGitCh)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
