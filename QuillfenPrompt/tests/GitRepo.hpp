#pragma once
// Real git repositories for the probe's tests and benchmarks.
#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quillfen::prompt::testrepo {

// Runs git in a folder with a fixed identity and no user or system configuration;
// throws when it fails and must not.
inline platform::SubprocessResult git(const std::filesystem::path& folder, std::vector<std::string> args,
                                      bool mayFail = false) {
    platform::SubprocessOptions options;
    options.argv = {"/usr/bin/git", "-c", "init.defaultBranch=main", "-c", "advice.detachedHead=false"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.workingDirectory = folder;
    options.environment = platform::environmentEntries({
        {"PATH", "/usr/bin:/bin"},
        {"HOME", folder.string()},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},
        {"GIT_AUTHOR_NAME", "T"},
        {"GIT_AUTHOR_EMAIL", "t@example.com"},
        {"GIT_COMMITTER_NAME", "T"},
        {"GIT_COMMITTER_EMAIL", "t@example.com"},
        {"GIT_EDITOR", "true"},
        {"LC_ALL", "C"},
    });
    options.mergeStderr = true;
    auto result = platform::Subprocess::run(options);
    if (!mayFail && !result.succeeded()) {
        throw std::runtime_error("git failed: " + result.stdoutData);
    }
    return result;
}

inline void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline void writeScript(const std::filesystem::path& path, const std::string& text) {
    write(path, text);
    ::chmod(path.c_str(), 0755);
}

// A repository on branch main with one commit of "a.txt".
inline std::filesystem::path make(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    git(folder, {"init", "-q"});
    write(folder / "a.txt", "one\n");
    git(folder, {"add", "a.txt"});
    git(folder, {"commit", "-qm", "first"});
    return folder;
}

} // namespace quillfen::prompt::testrepo
