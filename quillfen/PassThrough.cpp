/*
 * Finds the quillfen-runtimes executable from this program's own path and hands a command line to
 * it, either by replacing the current process or by running a child and relaying its output. Both
 * ways look up the executable first and give it the same environment, with argv[0] set to the path
 * found. A failure to locate or start it surfaces as ToolError.
 */
#include "quillfen/PassThrough.hpp"

#include "cli-commands/CommandTree.hpp"
#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "QuillfenShellScripts/RuntimesBinary.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen::tool {

namespace {

// The context's environment as "NAME=value" entries, with the name quillfen-runtimes is
// to show in its messages.
std::vector<std::string> runtimesEnvironment(const std::string& name, const ToolContext& context) {
    platform::Environment environment = context.paths.environment();
    environment["QUILLFEN_RUNTIMES_BIN_NAME"] = name;
    return platform::environmentEntries(environment);
}

} // namespace

cli::HelperRoute runtimesRoute(const Words& words, const std::string& programName) {
    cli::CommandNode root = cli::CommandTree::runtimesCommands();
    root.name = programName;
    auto route = root.helperRoute(words);
    if (!route) {
        // words may be empty here, so the first word is read only after that check.
        throw ToolError::failure("not a quillfen-runtimes command: " + (words.empty() ? std::string() : words[0]));
    }
    return *route;
}

std::filesystem::path ownExecutable() {
    // The extra zeroed byte ends the string: readlink adds no terminator, and it is told to fill
    // at most PATH_MAX bytes.
    char buffer[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) {
        throw ToolError::failure("cannot find the quillfen executable");
    }
    char resolved[PATH_MAX + 1] = {};
    if (!::realpath(buffer, resolved)) {
        throw ToolError::failure("cannot find the quillfen executable");
    }
    return resolved;
}

std::filesystem::path runtimesExecutable(const platform::UserPaths& paths) {
    try {
        return shell::RuntimesBinary::locate(ownExecutable(), paths);
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
}

void execRuntimes(const std::string& name, const Words& arguments, const ToolContext& context) {
    const std::filesystem::path path = runtimesExecutable(context.paths);
    std::vector<std::string> argvStorage{path.string()};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    auto argv = platform::execPointers(argvStorage);
    auto environmentStorage = runtimesEnvironment(name, context);
    auto envp = platform::execPointers(environmentStorage);
    // Buffered output would be lost when execve replaces the process image, so it is flushed
    // first. The throw below is reached only when execve fails, since success does not return.
    std::fflush(stdout);
    ::execve(path.c_str(), argv.data(), envp.data());
    throw ToolError::failure("cannot run " + path.string() + ": " + std::strerror(errno));
}

int runRuntimes(const std::string& name, const Words& arguments, const ToolContext& context) {
    const std::filesystem::path path = runtimesExecutable(context.paths);
    platform::SubprocessOptions options;
    options.argv = {path.string()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = runtimesEnvironment(name, context);
    platform::SubprocessResult result;
    try {
        result = context.processes.run(options);
    } catch (const platform::SystemError& error) {
        throw ToolError::failure("cannot run " + path.string() + ": " + std::strerror(error.error()));
    }
    // Both streams come back as whole strings, so nothing is relayed until run has returned, and
    // standard output goes out before standard error.
    context.out.write(result.stdoutData);
    context.err.write(result.stderrData);
    // A child ended by signal 15 has no exit code and yields 128 + 15 = 143.
    return result.exitCode ? *result.exitCode : 128 + result.termSignal.value_or(0);
}

} // namespace quillfen::tool
