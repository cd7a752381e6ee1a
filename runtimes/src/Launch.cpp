/*
 * Finds a program along a given PATH and replaces the current process with it. The search makes a
 * list of files to try and executes them in turn; a successful execve does not return, so code
 * after it deals with failure. The error number left by each attempt decides whether the search
 * goes on.
 */
#include "runtimes/src/Launch.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::launch {

namespace {

// Like execvp: a file the kernel cannot run itself is handed to /bin/sh as a script.
void tryFile(const std::string& file, const std::vector<std::string>& command, char* const* environment) {
    // The pointer array refers to the strings in command, which must stay unchanged until execve
    // is called.
    auto argv = platform::execPointers(command);
    ::execve(file.c_str(), argv.data(), environment);
    if (errno != ENOEXEC) {
        return;
    }
    std::vector<std::string> script{"/bin/sh", file};
    script.insert(script.end(), command.begin() + 1, command.end());
    auto shArgv = platform::execPointers(script);
    ::execve("/bin/sh", shArgv.data(), environment);
    // Reports the file's format error rather than the shell's own failure. It is not among the
    // errors that continue the search, so the search stops here.
    errno = ENOEXEC;
}

// Failures that only mean "not here": the search goes on, as execvp's does.
bool keepsLooking(int err) {
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == ESTALE || err == ENODEV || err == ETIMEDOUT;
}

} // namespace

std::string defaultPath() {
    size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) {
        return "/bin:/usr/bin";
    }
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    // confstr counts the closing null byte in the size, and the string must not keep it.
    path.resize(size - 1);
    return path;
}

std::vector<std::string> candidates(std::string_view program, std::string_view path) {
    if (program.find('/') != std::string_view::npos) {
        return {std::string(program)};
    }
    std::vector<std::string> files;
    if (program.empty()) {
        return files;
    }
    size_t start = 0;
    // With "/a::/b" and "x" this yields "/a/x" and "/b/x". After a trailing colon start equals the
    // size, which substr still accepts and answers with an empty entry.
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string_view entry = path.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (!entry.empty()) {
            std::string file(entry);
            if (!file.ends_with('/')) {
                file += '/';
            }
            file += program;
            files.push_back(std::move(file));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    return files;
}

void replaceProcess(const std::vector<std::string>& command, std::string_view path,
                    const std::vector<std::string>& environment) {
    const std::string& program = command.front();
    const auto envp = platform::execPointers(environment);
    // Stands when there are no candidates, or when they all fail for reasons that mean the file is
    // not there.
    int reason = ENOENT;
    for (const auto& file : candidates(program, path)) {
        tryFile(file, command, envp.data());
        int err = errno;
        if (!keepsLooking(err)) {
            reason = err;
            break;
        }
        // A file that exists but cannot be run says more than the folders that lack it.
        if (err == EACCES) {
            reason = EACCES;
        }
    }
    throwIo(fmt::format("running {}", program), reason);
}

} // namespace quillfen::runtimes::launch
