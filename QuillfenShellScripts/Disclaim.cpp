/*
 * Chooses what to launch for a child process: the program itself, or a helper that receives the
 * program as an argument. The overload taking paths gathers facts about the running process and
 * hands them to the overload taking a Process. That one decides from its arguments alone, so
 * either case can be tried from any process.
 */
#include "QuillfenShellScripts/Disclaim.hpp"

#include "QuillfenShellScripts/RuntimesBinary.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Bundle.hpp"

namespace fs = std::filesystem;

namespace quillfen::shell::Disclaim {

namespace {

std::optional<fs::path> mainExecutable() {
    fs::path exe = platform::Bundle::currentExecutable();
    if (exe.empty()) {
        return std::nullopt;
    }
    return exe;
}

} // namespace

bool isApp() {
    // The initialiser runs once even if several threads make the first call together.
    static const bool value = [] {
        auto exe = mainExecutable();
        return exe && exe->filename() == appExecutableName;
    }();
    return value;
}

std::pair<fs::path, std::vector<std::string>> command(const fs::path& program, const std::vector<std::string>& arguments,
                                                      const platform::UserPaths& paths) {
    if (!isApp()) {
        return {program, arguments};
    }
    return command(program, arguments,
                   {.kind = Process::Kind::app,
                    .mainExecutable = mainExecutable(),
                    .paths = paths});
}

std::pair<fs::path, std::vector<std::string>> command(const fs::path& program, const std::vector<std::string>& arguments,
                                                      const Process& process) {
    // An app whose own executable is unknown also starts the program directly, since the helper is
    // located from that path.
    if (process.kind != Process::Kind::app || !process.mainExecutable) {
        return {program, arguments};
    }
    fs::path runtimes = RuntimesBinary::locate(resolveLinks(*process.mainExecutable), process.paths);
    // Program /bin/ls with argument -l becomes --disclaim /bin/ls -l.
    std::vector<std::string> result{"--disclaim", program.native()};
    result.insert(result.end(), arguments.begin(), arguments.end());
    return {runtimes, result};
}

} // namespace quillfen::shell::Disclaim
