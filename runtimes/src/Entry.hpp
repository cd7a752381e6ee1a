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

// Whether the command needs the network or archive libraries (opened at run time).
bool needs_shared_libraries(const Command& command);

// The whole program: the exit status. A program that cannot open shared libraries (a
// static one) names the program beside it that runs the commands that do; it takes the
// same command line in this process's place.
int run_main(int argc, char** argv, const char* sharedLibrariesProgram = nullptr);

} // namespace quillfen::runtimes
