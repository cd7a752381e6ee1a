// What the program that cannot open shared libraries is made of: --disclaim, the two
// commands a shell runs at every prompt, and the hand-over of every other command line.
// Nothing here reaches the other commands' code.
#include "runtimes/src/Entry.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/StoreCommands.hpp"

namespace quillfen::runtimes {

namespace {

// Zero means there is no child to signal. The handler reads this from signal context, where a lock
// could deadlock, so the assertion below insists on a lock-free atomic.
std::atomic<pid_t> child_pid{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Passes a signal on to the child. The test for a positive pid matters because kill with pid 0
// would signal this program's whole process group.
extern "C" void forwardSignal(int signal) {
    pid_t pid = child_pid.load(std::memory_order_seq_cst);
    if (pid > 0) {
        ::kill(pid, signal);
    }
}

// The arrays and loops in runDisclaim count four entries by hand, so a change in length here must
// be made there too.
constexpr int kForwarded[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

} // namespace

// Runs args[2] as a child, forwards the signals in kForwarded to it, and ends the way it ended. An
// Error before or after the start is printed and becomes 127.
int runDisclaim(const std::vector<std::string>& args, const platform::Environment& environment) {
    try {
        if (args.size() < 3) {
            throw Error::message("--disclaim needs a program");
        }
        const std::string& program = args[2];
        // posix_spawn takes the path as given and does not search PATH, so a bare name is refused
        // here with a clear message.
        if (program.empty() || program[0] != '/') {
            throw Error::message(fmt::format("--disclaim needs the program's full path, not {}", quoted(program)));
        }
        // Linux has no responsibility to disclaim: the child is started as an ordinary child.
        std::vector<char*> argv;
        // The child's own name is args[2]: {"q", "--disclaim", "/bin/ls", "-l"} becomes
        // {"/bin/ls", "-l", null}. The pointers borrow from args, which must stay unchanged until
        // the spawn.
        for (size_t i = 2; i < args.size(); ++i) {
            argv.push_back(const_cast<char*>(args[i].c_str()));
        }
        argv.push_back(nullptr);
        const std::vector<std::string> entries = platform::environmentEntries(environment);
        const std::vector<char*> envp = platform::execPointers(entries);

        posix_spawnattr_t attr;
        if (::posix_spawnattr_init(&attr) != 0) {
            throw Error::message("posix_spawnattr_init failed");
        }
        // Blocked and ignored signals survive an exec, so the child is given an empty mask and
        // default actions instead of whatever this process inherited or sets below.
        sigset_t empty;
        sigset_t defaults;
        sigemptyset(&empty);
        sigemptyset(&defaults);
        for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
            sigaddset(&defaults, s);
        }
        if (::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0 ||
            ::posix_spawnattr_setsigmask(&attr, &empty) != 0 || ::posix_spawnattr_setsigdefault(&attr, &defaults) != 0) {
            ::posix_spawnattr_destroy(&attr);
            throw Error::message(fmt::format("could not prepare to start {} on its own account", quoted(program)));
        }

        // The forwarded signals are blocked before the handlers go in and until child_pid is
        // stored. One that arrives in between stays pending and reaches the child once the mask is
        // restored; unblocked, it would find pid 0 and be lost.
        sigset_t forwarded;
        sigset_t previousMask;
        sigemptyset(&forwarded);
        for (int s : kForwarded) {
            sigaddset(&forwarded, s);
        }
        ::sigprocmask(SIG_BLOCK, &forwarded, &previousMask);
        struct sigaction previous[4];
        struct sigaction handler {};
        handler.sa_handler = forwardSignal;
        sigemptyset(&handler.sa_mask);
        for (int k = 0; k < 4; ++k) {
            ::sigaction(kForwarded[k], &handler, &previous[k]);
        }
        auto restoreHandlers = [&] {
            for (int k = 0; k < 4; ++k) {
                ::sigaction(kForwarded[k], &previous[k], nullptr);
            }
        };

        pid_t pid = 0;
        // posix_spawn returns its error number instead of setting errno, which is why rc is what
        // gets reported.
        int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), envp.data());
        ::posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
            restoreHandlers();
            throwIo(fmt::format("starting {}", quoted(program)), rc);
        }
        child_pid.store(pid, std::memory_order_release);
        ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);

        int status = 0;
        // The handlers are installed without SA_RESTART, so a forwarded signal interrupts the wait
        // with EINTR although the child may still be running.
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because the sigaction calls in restoreHandlers may overwrite errno.
            int err = errno;
            restoreHandlers();
            throwIo("waiting for the program", err);
        }
        child_pid.store(0, std::memory_order_release);
        restoreHandlers();

        // A child killed by a signal is imitated: this process takes the default action, unblocks
        // the signal and sends it to itself, so its parent sees the same death. If that does not
        // end it, the shell's convention is returned, for example 128 + 15 = 143 for SIGTERM.
        if (WIFSIGNALED(status)) {
            int n = WTERMSIG(status);
            ::signal(n, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, n);
            ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
            ::kill(::getpid(), n);
            return 128 + n;
        }
        return WEXITSTATUS(status);
    } catch (const Error& e) {
        out::writeStderr("quillfen-runtimes: " + out::errorText(e) + "\n");
        return 127;
    }
}

namespace {

// Runs the program named in place of this one, from the folder this one's file is in.
int handOver(const char* program, char** argv) {
    // The link is resolved to find the real folder even when this program was started through a
    // symlink or PATH. execv returns only on failure, so the lines after it are the error path,
    // with the code coming from either the link or the exec.
    std::error_code ec;
    const std::filesystem::path other = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / program;
    int err = ec.value();
    if (!ec) {
        ::execv(other.c_str(), argv);
        err = errno;
    }
    out::writeStderr("quillfen-runtimes: " +
                     out::errorText(errors::ioErrorWithContext(err, fmt::format("starting {}", quoted(other.native())))) +
                     "\n");
    return 1;
}

} // namespace

// Turns an Error from run into an exit code: 0 for success, 3 when the error code is
// "apple-sign-in-required", 1 otherwise. With json set, the error is also printed as an event.
// Other exception types pass through.
int runReported(const Cli& cli, const std::function<void(ProgressReporter&)>& run) {
    ProgressReporter reporter{0, cli.json, ::isatty(STDERR_FILENO) == 1};
    try {
        run(reporter);
        return 0;
    } catch (const Error& e) {
        if (cli.json) {
            out::printJsonLine(out::errorEvent(e));
        }
        out::writeStderr("quillfen-runtimes: " + out::errorText(e) + "\n");
        return errors::error_code(e) == std::optional<std::string>("apple-sign-in-required") ? 3 : 1;
    }
}

// Tries --disclaim first, then the quick commands, and hands anything else over with argv
// untouched. SIGPIPE goes back to its default so that writing to a closed pipe ends the program.
int runQuickMain(int argc, char** argv, const char* otherProgram) {
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 2 && args[1] == "--disclaim") {
        return runDisclaim(args, platform::UserPaths::current().environment());
    }
    const std::optional<Cli> quick = Cli::quick(args);
    if (!quick) {
        return handOver(otherProgram, argv);
    }
    const platform::UserPaths paths = platform::UserPaths::current();
    return runReported(*quick, [&](ProgressReporter& reporter) {
        const auto root = store::root(paths);
        // Whatever is not Exec is taken to be Current, and std::get throws for a third
        // alternative, so a new quick command needs its own branch here.
        if (const auto* exec = std::get_if<command::Exec>(&quick->command)) {
            commands::exec(*exec, paths, root, reporter);
        } else {
            commands::current(std::get<command::Current>(quick->command), paths, root, reporter);
        }
    });
}

} // namespace quillfen::runtimes
