#pragma once
#include <string>
#include <vector>

#include "testing/Process.hpp"

namespace quillfen::settings::testing {

// The test peer program running in the background: its standard input is a pipe
// kept open until stop(), its standard output a pipe we read lines from.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) : process_(options(std::move(args))) {}

    // One line of output without its newline; empty at end of output.
    std::string readLine() { return process_.readLine(); }

    // Closes its input and waits; returns the exit status.
    int stop() {
        auto outcome = process_.finish();
        return outcome.termSignal != 0 ? 128 + outcome.termSignal : outcome.exitCode;
    }

private:
    static quillfen::testing::Process::Options options(std::vector<std::string> args) {
        args.insert(args.begin(), QUILLFEN_SETTINGS_PEER);
        quillfen::testing::Process::Options options;
        options.argv = std::move(args);
        options.input = quillfen::testing::Process::Input::pipe;
        return options;
    }

    quillfen::testing::Process process_;
};

// Runs the peer to completion and returns its exit status.
inline int runPeer(std::vector<std::string> args) {
    PeerProcess peer(std::move(args));
    return peer.stop();
}

} // namespace quillfen::settings::testing
