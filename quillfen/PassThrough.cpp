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

extern char** environ;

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

std::map<std::string, std::string> processEnvironmentMap() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

cli::HelperRoute runtimesRoute(const Words& words) {
    cli::CommandNode root = cli::CommandTree::runtimesCommands();
    root.name = programName();
    auto route = root.helperRoute(words);
    if (!route) {
        fail("not a quillfen-runtimes command: " + (words.empty() ? std::string() : words[0]));
    }
    return *route;
}

std::filesystem::path ownExecutable() {
    char buffer[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) {
        fail("cannot find the quillfen executable");
    }
    char resolved[PATH_MAX + 1] = {};
    if (!::realpath(buffer, resolved)) {
        fail("cannot find the quillfen executable");
    }
    return resolved;
}

std::filesystem::path runtimesExecutable() {
    const auto executable = ownExecutable();
    try {
        return shell::RuntimesBinary::locate(executable, shell::processEnvironment());
    } catch (const std::exception& error) {
        fail(error.what());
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
    fail("cannot run " + path.string() + ": " + std::strerror(errno));
}

ProcessResult runProcess(const std::filesystem::path& executable, const Words& arguments,
                         const std::optional<std::map<std::string, std::string>>& environment,
                         const std::optional<std::filesystem::path>& directory, bool captureOutput) {
    std::vector<std::string> argvStorage{executable.string()};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    auto argv = cStrings(argvStorage);
    std::vector<std::string> envStorage;
    std::vector<char*> envp;
    if (environment) {
        for (const auto& [key, value] : *environment) {
            envStorage.push_back(key + "=" + value);
        }
        envp = cStrings(envStorage);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    platform::UniqueFd readEnd;
    if (captureOutput) {
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            fail("cannot run " + executable.string() + ": " + std::strerror(errno));
        }
        readEnd.reset(pipeFds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    if (directory) {
        posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());
    }
    std::fflush(stdout);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(),
                           environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0) {
        ::close(pipeFds[1]);
    }
    if (rc != 0) {
        fail("cannot run " + executable.string() + ": " + std::strerror(rc));
    }
    ProcessResult result;
    if (captureOutput) {
        char buffer[65536];
        while (true) {
            ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            result.output.append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace quillfen::tool
