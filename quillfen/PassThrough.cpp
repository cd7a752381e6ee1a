#include "quillfen/PassThrough.hpp"

#include "cli-commands/CommandTree.hpp"
#include "platform/Posix.hpp"
#include "QuillfenShellScripts/RuntimesBinary.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen::tool {

namespace {

std::vector<char*> cStrings(std::vector<std::string>& storage) {
    std::vector<char*> out;
    for (auto& s : storage) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

cli::HelperRoute runtimesRoute(const Words& words, const std::string& programName) {
    cli::CommandNode root = cli::CommandTree::runtimesCommands();
    root.name = programName;
    auto route = root.helperRoute(words);
    if (!route) {
        throw ToolError::failure("not a quillfen-runtimes command: " + (words.empty() ? std::string() : words[0]));
    }
    return *route;
}

std::filesystem::path ownExecutable() {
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

std::filesystem::path runtimesExecutable() {
    const auto executable = ownExecutable();
    try {
        return shell::RuntimesBinary::locate(executable, platform::processEnvironment());
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
}

void execRuntimes(const std::string& name, const Words& arguments) {
    const std::filesystem::path path = runtimesExecutable();
    std::fflush(stdout);
    ::setenv("QUILLFEN_RUNTIMES_BIN_NAME", name.c_str(), 1);
    std::vector<std::string> storage{path.string()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    auto argv = cStrings(storage);
    ::execv(path.c_str(), argv.data());
    throw ToolError::failure("cannot run " + path.string() + ": " + std::strerror(errno));
}

int runProcess(const std::filesystem::path& executable, const Words& arguments, const platform::Environment& environment) {
    std::vector<std::string> argvStorage{executable.string()};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    auto argv = cStrings(argvStorage);
    std::vector<std::string> envStorage;
    for (const auto& [key, value] : environment) {
        envStorage.push_back(key + "=" + value);
    }
    auto envp = cStrings(envStorage);

    std::fflush(stdout);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) {
        throw ToolError::failure("cannot run " + executable.string() + ": " + std::strerror(rc));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace quillfen::tool
