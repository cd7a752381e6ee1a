/*
 * Finds an installed Homebrew, tells which of its formulae are language runtimes, and runs its
 * brew program. Questions about what is installed are answered from the folders under the prefix,
 * without starting brew. hasDependents and the uninstall calls go through run, which sends brew's
 * output to files in a fresh temporary folder, reads them back and throws when brew fails. A
 * Homebrew holds its runner by pointer, so the runner has to outlive it.
 */
#include "QuillfenMigration/Homebrew.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenMigration/FinderTable.hpp"
#include "QuillfenShellScripts/Disclaim.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace {

using Finders::existsFollowing;
using Finders::isDigit;

// Digit runs compare by value, everything else byte by byte.
bool numericLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i;
            size_t ej = j;
            while (ei < a.size() && isDigit(a[ei])) {
                ++ei;
            }
            while (ej < b.size() && isDigit(b[ej])) {
                ++ej;
            }
            std::string_view x = a.substr(i, ei - i);
            std::string_view y = b.substr(j, ej - j);
            // One digit is kept, so 0 stays a number while 007 becomes 7. Without leading zeros
            // the longer run is the larger number, so the digits need no conversion that could
            // overflow.
            while (x.size() > 1 && x[0] == '0') {
                x.remove_prefix(1);
            }
            while (y.size() > 1 && y[0] == '0') {
                y.remove_prefix(1);
            }
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (x != y) {
                return x < y;
            }
            // The runs are equal in value but may differ in length because of zeros, so each side
            // skips its own run.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    // One name has ended: the one with less left comes first, which puts node before node@18.
    return a.size() - i < b.size() - j;
}

// Removes the run's folder on every way out.
struct RunFolder {
    fs::path path;
    ~RunFolder() {
        // The error_code keeps a failed removal from throwing out of the destructor, which would
        // end the program while another exception is on its way.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// An unreadable file counts as empty, so run returns no output, or words its own message when it
// was the error file.
std::string readOrEmpty(const fs::path& path) {
    auto text = shell::UserFile(path).text();
    return text ? *text : std::string();
}

} // namespace

const std::vector<fs::path>& Homebrew::standardPrefixes() {
    static const std::vector<fs::path> prefixes{"/home/linuxbrew/.linuxbrew", "/opt/homebrew", "/usr/local"};
    return prefixes;
}

std::optional<Homebrew> Homebrew::find(const std::vector<fs::path>& prefixes, const platform::ProcessRunner& runner) {
    for (const fs::path& prefix : prefixes) {
        fs::path brew = prefix / "bin/brew";
        struct stat st {};
        // stat follows links, so a linked brew is accepted when its target is a regular file this
        // user may execute.
        if (::stat(brew.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(brew.c_str(), X_OK) == 0) {
            return Homebrew{brew, prefix, &runner};
        }
    }
    return std::nullopt;
}

// Homebrew links an installed formula under opt by its name, whatever its version, so one lookup
// there is enough.
bool Homebrew::hasFormula(std::string_view name) const { return existsFollowing(prefix / "opt" / name); }
bool Homebrew::hasCask(std::string_view name) const { return existsFollowing(prefix / "Caskroom" / name); }

bool Homebrew::isVersionLike(std::string_view suffix) {
    return !suffix.empty() && isDigit(suffix[0]) &&
           std::all_of(suffix.begin(), suffix.end(), [](char c) { return isDigit(c) || c == '.'; });
}

bool Homebrew::isRuntimeFormula(std::string_view name) {
    size_t at = name.find('@');
    // Without an @ the position is npos and substr keeps the whole name, so base is then the name
    // itself.
    std::string_view base = name.substr(0, at);
    std::optional<std::string_view> suffix;
    if (at != std::string_view::npos) {
        suffix = name.substr(at + 1);
    }
    static constexpr std::array<std::string_view, 6> versioned{"node", "ruby", "go", "openjdk", "erlang", "dotnet"};
    static constexpr std::array<std::string_view, 7> plain{"deno", "bun", "zig", "elixir", "gleam", "dart", "julia"};
    // node and node@20 count, node@nightly does not.
    if (std::find(versioned.begin(), versioned.end(), base) != versioned.end()) {
        return !suffix || isVersionLike(*suffix);
    }
    if (base == "python") {
        return suffix && suffix->starts_with("3.") && isVersionLike(*suffix) && suffix->size() > 2;
    }
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) {
        return !suffix;
    }
    return false;
}

std::vector<std::string> Homebrew::runtimeFormulae() const {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(prefix / "opt", ec);
    // A missing or unreadable opt folder means no formulae, not an error.
    if (ec) {
        return out;
    }
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (isRuntimeFormula(name) && existsFollowing(prefix / "opt" / name)) {
            out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return numericLess(a, b); });
    return out;
}

// brew lists the installed formulae that need this one, so blank output means there are none. A
// failed run throws and cannot be taken for that answer.
bool Homebrew::hasDependents(const std::string& formula, const platform::UserPaths& paths) const {
    return !platform::trimmedWhiteSpace(run({"uses", "--installed", formula}, paths)).empty();
}

void Homebrew::uninstallFormulae(const std::vector<std::string>& names, const platform::UserPaths& paths) const {
    // With no names brew would be called with nothing to uninstall and fail, so an empty list does
    // not start it.
    if (!names.empty()) {
        std::vector<std::string> args{"uninstall", "--formula"};
        args.insert(args.end(), names.begin(), names.end());
        run(args, paths);
    }
}

void Homebrew::uninstallCasks(const std::vector<std::string>& names, const platform::UserPaths& paths) const {
    if (!names.empty()) {
        std::vector<std::string> args{"uninstall", "--cask"};
        args.insert(args.end(), names.begin(), names.end());
        run(args, paths);
    }
}

std::string Homebrew::run(const std::vector<std::string>& arguments, const platform::UserPaths& paths) const {
    // Made exclusively and private to the user: brew's output may name private paths.
    std::string pattern = (paths.temporaryDirectory() / "quillfen-brew-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so from here on pattern is the
    // folder's real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        platform::throwSystemError("mkdtemp", pattern);
    }
    // Declared before the two descriptors, so on a throw they are closed first and the folder is
    // removed after them.
    RunFolder folder{pattern};
    const fs::path outPath = folder.path / "out";
    const fs::path errPath = folder.path / "err";
    platform::UniqueFd out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) {
        platform::throwSystemError("create", outPath.string());
    }
    platform::UniqueFd err(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!err) {
        platform::throwSystemError("create", errPath.string());
    }
    // The program to start may differ from executable, so argv is built from what command returns.
    auto [program, args] = shell::Disclaim::command(executable, arguments, paths);
    platform::Environment environment = paths.environment();
    // Keeps brew from updating itself in the middle of the migration. The next setting drops its
    // hints from the text that is read back.
    environment["HOMEBREW_NO_AUTO_UPDATE"] = "1";
    environment["HOMEBREW_NO_ENV_HINTS"] = "1";

    platform::SubprocessOptions options;
    options.argv = {program.string()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.environment = platform::environmentEntries(environment);
    options.stdoutFd = out.get();
    options.stderrFd = err.get();
    platform::SubprocessResult result = runner->run(options);
    out.reset();
    err.reset();
    std::string output = readOrEmpty(outPath);
    // A run ended by a signal has no exit code and gets the shell's number, 137 for signal 9. With
    // neither known the code is 128, which is still a failure.
    int code = result.exitCode ? *result.exitCode : 128 + result.termSignal.value_or(0);
    if (code == 0) {
        return output;
    }
    std::string message(platform::trimmedWhiteSpace(readOrEmpty(errPath)));
    // When brew said nothing on its error stream the command line stands in, as in "brew uninstall
    // --formula rbenv exited with 1".
    if (message.empty()) {
        message = "brew";
        for (const auto& a : arguments) {
            message += " " + a;
        }
        message += " exited with " + std::to_string(code);
    }
    throw HomebrewError(message);
}

} // namespace quillfen::migration
