#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes {

// Runs one command, which reads the calendar time from clock; throws the command's Error.
void dispatch(const Command& command, const platform::UserPaths& paths, const platform::Clock& clock,
              ProgressReporter& reporter);

// The --disclaim launcher: start with the environment given, forward signals, wait, end
// like the child.
int runDisclaim(const std::vector<std::string>& args, const platform::Environment& environment);

// Runs one parsed command: 0, or the Error's message with the status it calls for.
int runReported(const Cli& cli, const std::function<void(ProgressReporter&)>& run);

// The whole program: the exit status. clock is the one main owns, passed down to what
// stamps or judges dates.
int runMain(int argc, char** argv, const platform::Clock& clock);

// The program where it cannot open shared libraries (a static one): it runs what a shell
// runs at every prompt (`current` and `exec -- ...` as the shell writes them, and
// --disclaim) itself, and hands any other command line to the program named, beside
// it, in this process's place. It links nothing the other commands need (the providers'
// download and verification code, OpenSSL), so it starts with few pages to touch.
int runQuickMain(int argc, char** argv, const char* otherProgram);

} // namespace quillfen::runtimes
