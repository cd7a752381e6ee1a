#pragma once
#include <string>
#include <vector>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes {

// Runs one command; throws the command's Error.
void dispatch(const Command& command, const platform::UserPaths& paths, ProgressReporter& reporter);

// The --disclaim launcher: start, forward signals, wait, end like the child.
int run_disclaim(const std::vector<std::string>& args);

// The whole program: the exit status.
int run_main(int argc, char** argv);

} // namespace quillfen::runtimes
