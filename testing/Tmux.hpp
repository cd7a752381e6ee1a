#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::testing {

// Drives one real program (a shell) in a tmux pane of fixed size on a tmux server of its
// own (-L with a name unique to this object), so tests can run in parallel. Waits poll
// the screen with generous time limits; nothing here measures time.
class Tmux {
public:
    struct Options {
        // The program and its arguments, run with exactly this environment.
        std::vector<std::string> command;
        std::vector<std::string> environment;
        std::filesystem::path workingDirectory = "/";
        int columns = 100;
        int lines = 30;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    explicit Tmux(const Options& options);
    // Kills the server and with it the program.
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    const std::string& socketName() const { return socket_; }
    // Process id of the program in the pane.
    std::int32_t panePid();

    // Types text literally.
    void type(const std::string& text);
    // Presses keys by tmux name ("Enter", "Tab", "Up", "Escape", "C-c", ...).
    void press(const std::string& keyName);

    // The visible screen, lines joined by "\n", trailing blanks removed.
    std::string screen();
    // The cursor cell, counted from 0.
    std::pair<int, int> cursor();
    // The pane title that the program set with OSC 0 or 2.
    std::string paneTitle();
    // Whether the program in the pane has ended.
    bool paneDead();

    // Polls until the predicate holds for the screen; false when the time ran out.
    bool waitForScreen(const std::function<bool(const std::string&)>& predicate,
                       std::chrono::milliseconds timeout = defaultTimeout);
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = defaultTimeout);
    // Polls any condition the same way.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = defaultTimeout);

    // Runs one tmux command on this server; returns its standard output.
    std::string run(const std::vector<std::string>& arguments);

private:
    std::string socket_;
    std::string pane_;
};

} // namespace quillfen::testing
