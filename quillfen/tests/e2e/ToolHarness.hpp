/*
 * Runs the quillfen program and real terminal sessions for the end-to-end tests. runTool starts
 * the tool as a child process with a deadline and returns its exit code and output. TmuxServer
 * owns one tmux server: a test starts a session, sends text or keys, and reads the screen with
 * capture or waitFor, all of them through tmux(), which adds the server's socket name. The session
 * has to be started before anything is sent or read, and the server ends with the object.
 */
#pragma once
#include "platform/Subprocess.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillfen::tool::test {

inline std::string toolPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen"; }

// Without an environment the subprocess options keep none set; a caller that gives one has to list
// every entry the tool needs.
inline platform::SubprocessResult runTool(std::vector<std::string> args,
                                          std::optional<std::vector<std::string>> environment = std::nullopt,
                                          const std::string& program = toolPath()) {
    platform::SubprocessOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.environment = std::move(environment);
    options.deadline = std::chrono::seconds(60);
    return platform::Subprocess::run(options);
}

inline std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        // A single quote can't be escaped inside single quotes, so the quoting is closed, an
        // escaped quote added and the quoting opened again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A tmux server of its own with one pane of a fixed size.
class TmuxServer {
public:
    TmuxServer() {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, the counter the objects
        // within one of them.
        socket_ = "qfcli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    }
    ~TmuxServer() { tmux({"kill-server"}); }
    // A copy would share the socket name, and its destructor would kill the server under the first
    // object.
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    platform::SubprocessResult tmux(std::vector<std::string> args, int seconds = 30) const {
        platform::SubprocessOptions options;
        // An empty configuration, so the user's own tmux settings can't change what the tests see.
        options.argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.deadline = std::chrono::seconds(seconds);
        return platform::Subprocess::run(options);
    }

    // Starts a session whose pane runs the shell command line.
    void start(int width, int height, const std::string& command, const std::string& session = "main") const {
        tmux({"new-session", "-d", "-s", session, "-x", std::to_string(width), "-y", std::to_string(height), command});
    }

    // Runs a command in a fresh pane and returns what the pane shows after it ended.
    std::string runInPane(int width, int height, const std::string& command) const {
        // The command signals when it has ended, whatever its exit code. The sleep then holds the
        // pane open, since its content would be gone with the last process. tmux remembers a
        // signal that comes before the wait below.
        start(width, height,
              command + "; tmux -L " + socket_ + " wait-for -S done; sleep 30");
        tmux({"wait-for", "done"}, 60);
        return capture(height);
    }

    std::string capture(int height = 0, const std::string& session = "main") const {
        // -J joins wrapped lines and keeps trailing blanks, so callers that measure a line have to
        // trim it.
        std::vector<std::string> args{"capture-pane", "-p", "-J", "-t", session};
        if (height > 0) {
            // Rows count from 0, so a height of 24 asks for rows 0 to 23.
            args.insert(args.end(), {"-S", "0", "-E", std::to_string(height - 1)});
        }
        return tmux(args).stdoutData;
    }

    void sendKeys(std::vector<std::string> keys, const std::string& session = "main") const {
        std::vector<std::string> args{"send-keys", "-t", session};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }

    void sendText(const std::string& text, const std::string& session = "main") const {
        // -l sends the text letter by letter; without it a word such as Enter would be taken as
        // the key.
        tmux({"send-keys", "-t", session, "-l", text});
    }

    // Polls the pane until it holds the text (or the time is up); returns the last capture.
    std::string waitFor(const std::string& text, int seconds = 20, int height = 0,
                        const std::string& session = "main") const {
        std::string screen;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            screen = capture(height, session);
            // Text that is already on the screen matches at once, so wait for something only the
            // new output contains.
            if (screen.find(text) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return screen;
    }

    const std::string& socket() const { return socket_; }

private:
    std::string socket_;
};

// Lines with trailing blanks removed and trailing empty lines dropped.
inline std::string normalized(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Equality is allowed so that empty text and text ending in a line break give one last empty
    // line, which is dropped below: "a \r\n\n" becomes "a\n".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string out;
    for (const auto& l : lines) {
        out += l + "\n";
    }
    return out;
}

} // namespace quillfen::tool::test
