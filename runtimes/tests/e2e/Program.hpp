#pragma once
// Runs the real quillfen-runtimes binary (or any program) as a child with pipes.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/Process.hpp"

namespace quillfen::runtimes::testkit {

inline std::string programPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes"; }
inline std::string testbedPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed"; }

// The names in a folder; none when it does not exist.
inline std::set<std::string> entryNames(const std::filesystem::path& folder) {
    std::set<std::string> out;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            out.insert(entry.path().filename().string());
        }
    }
    return out;
}

using Outcome = quillfen::testing::Process::Outcome;

// A started child whose stdout and stderr are read through pipes.
class Child : public quillfen::testing::Process {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {},
          const std::filesystem::path& cwd = {}, bool closedStdout = false)
        : Process(Options{.argv = argv,
                          .environment = env,
                          .workingDirectory = cwd,
                          .input = Input::devNull,
                          .output = closedStdout ? Output::closed : Output::pipe}) {}
};

inline Outcome run(std::vector<std::string> args, const std::map<std::string, std::optional<std::string>>& env = {},
                   const std::filesystem::path& cwd = {}) {
    args.insert(args.begin(), programPath());
    Child child(args, env, cwd);
    return child.finish();
}

} // namespace quillfen::runtimes::testkit
