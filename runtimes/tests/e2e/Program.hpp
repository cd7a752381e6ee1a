#pragma once
// Runs the real quillfen-runtimes binary (or any program) as a child with pipes.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/Process.hpp"

namespace quillfen::runtimes::testkit {

inline std::string programPath() { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes"; }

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
