#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "testing/TempHome.hpp"

namespace quillfen::testing {

// Polls a condition that another thread or process makes true; false when the generous
// limit ran out, so a fault fails the test instead of hanging it. Nothing here measures time.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000));

// A real child process for tests, killed and reaped when the test lets go of it.
// Standard output and error are pipes read together; standard input is /dev/null or a
// pipe kept open until closeInput().
class Process {
public:
    enum class Input { devNull, pipe };
    // closed: the reader is gone before the child writes; inherit: the test's own outputs.
    enum class Output { pipe, closed, inherit };
    struct Options {
        // argv[0] is a path.
        std::vector<std::string> argv;
        // Changes to this process's environment; nullopt removes a variable.
        EnvironmentChanges environment;
        std::filesystem::path workingDirectory;
        Input input = Input::devNull;
        Output output = Output::pipe;
    };
    struct Outcome {
        int exitCode = -1;  // set when it exited
        int termSignal = 0; // set when a signal ended it
        std::string out;
        std::string err;
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit Process(Options options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Writes to its standard input (Input::pipe); false when it stopped reading.
    bool write(const std::string& text);
    void closeInput();
    // One line of standard output without its newline; what came so far when the output
    // ended or nothing more came within the limit.
    std::string readLine(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads until text appears in standard output (stream 1) or error (2); false when
    // the stream ended or the limit ran out first.
    bool waitFor(int stream, const std::string& text);
    // Closes its input, reads both outputs to their end and reaps it.
    Outcome finish();
    // Whether it has ended, without reaping it.
    bool hasExited() const;
    // Sends a signal while it is unreaped.
    void signal(int number);

private:
    bool pump(int stream, int timeoutMs);

    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
};

} // namespace quillfen::testing
