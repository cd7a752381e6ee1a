#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace quillfen::platform {

struct SubprocessOptions {
    // argv[0] is the program: a path, or a bare name looked up in PATH.
    std::vector<std::string> argv;
    // The child's exact environment as "NAME=value" entries; nullopt inherits ours.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    // Bytes for standard input; nullopt reads /dev/null.
    std::optional<std::string> input;
    // After this long the child's whole process group is killed.
    std::optional<std::chrono::milliseconds> deadline;
    // Bytes kept of each output stream; the rest is read and dropped.
    size_t stdoutLimit = 16 * 1024 * 1024;
    size_t stderrLimit = 1024 * 1024;
    // Stop reading the outputs once the child has exited, taking only what it wrote:
    // a background process it left behind may hold them open for good.
    bool untilExit = false;
    // Merge standard error into standard output.
    bool mergeStderr = false;
    // When set, that stream goes straight to this open descriptor (a file) instead of
    // into the result, so the child can write any amount with nobody reading; the run
    // then ends when the child exits.
    std::optional<int> stdoutFd;
    std::optional<int> stderrFd;
    // When set, standard output goes here piece by piece as it arrives, on the calling
    // thread, instead of into the result. It must not throw.
    std::function<void(std::string_view)> stdoutSink;
};

struct SubprocessResult {
    // Exactly one of these is set once the child was reaped.
    std::optional<int> exitCode;
    std::optional<int> termSignal;
    std::string stdoutData;
    std::string stderrData;
    bool timedOut = false;
    bool stdoutTruncated = false;
    bool stderrTruncated = false;

    bool succeeded() const { return exitCode && *exitCode == 0 && !timedOut; }
};

// Runs child processes the way the whole system needs them run: in their own process
// group, with close-on-exec pipes, default signal dispositions and an empty signal mask,
// both outputs drained together, and a deadline enforced through a pidfd while the
// child is still unreaped, so the signal can never reach a recycled pid.
class Subprocess {
public:
    // Runs to completion. Throws SystemError when the program cannot be started
    // (operation "spawn", path argv[0]).
    static SubprocessResult run(const SubprocessOptions& options);

    // The current environment as "NAME=value" entries, for building an exact one.
    static std::vector<std::string> currentEnvironment();
};

// How code reaches other programs. Code that starts programs takes a ProcessRunner,
// the system one by default, so tests can answer in their place.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Same contract as Subprocess::run.
    virtual SubprocessResult run(const SubprocessOptions& options) const = 0;
    // Runs programs for real through Subprocess.
    static const ProcessRunner& system();
};

} // namespace quillfen::platform
