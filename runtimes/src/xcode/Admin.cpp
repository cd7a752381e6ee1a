/*
 * Runs shell steps with administrator rights, writes the script for Xcode's first launch, and
 * finds Xcode installations. adminStep picks sudo on a terminal and pkexec elsewhere, and both
 * hand one string to /bin/sh -c, so paths in a script have to go through shellWords first. The
 * lookups resolve symbolic links, which gives samePath real paths to compare. Programs other than
 * sudo run through platform::Subprocess with their output captured.
 */
#include "runtimes/src/xcode/Admin.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/Version.hpp"

namespace quillfen::runtimes::xcode {

namespace {

const std::string& toolPath(platform::MacTool tool) { return config().tools.path(tool).native(); }

// Starts the program with this process's standard streams (sudo asks for the password
// on the terminal) and waits; gives the exit status, throws the errno of a failed start.
int runInherited(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const auto argv = platform::execPointers(args);
    const auto envp = platform::execPointers(environment);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a full path. It returns the error
    // number itself, which is why rc and not errno is reported.
    int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) {
        throw errors::ioErrorWithContext(rc, "running sudo");
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs; giving up then would leave it
    // unreaped and its status unknown.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw errors::ioErrorWithContext(errno, "running sudo");
    }
    // Death by a signal is mapped the way shells do it: SIGINT, number 2, gives 130, so it can't
    // be mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Covers the C0 range, DEL and the C1 range: 0x0A and 0x85 are refused, 0xA0 is allowed.
bool isControlCode(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// pkexec's status when the person dismissed its dialog.
constexpr int kDialogDismissed = 126;

} // namespace

void adminStep(const std::string& script, bool json, const platform::Environment& environment) {
    // sudo needs a terminal to ask for the password, and json mode never uses it, even on a
    // terminal.
    if (!json && ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
        if (runInherited({toolPath(platform::MacTool::sudo), "/bin/sh", "-c", script},
                         platform::environmentEntries(environment)) != 0) {
            throw Error::message("the administrator step failed (sudo)");
        }
        return;
    }
    platform::SubprocessOptions options;
    options.argv = {toolPath(platform::MacTool::pkexec), "/bin/sh", "-c", script};
    options.environment = platform::environmentEntries(environment);
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running pkexec");
    }
    if (result.succeeded()) {
        return;
    }
    // exitCode is optional, and an empty one never equals 126, so a run without an exit code falls
    // through to the general message.
    if (result.exitCode == kDialogDismissed) {
        throw Error::message("cancelled: the administrator password was not given");
    }
    throw Error::message(fmt::format("the administrator step failed: {}",
                                     platform::trimmedWhiteSpace(platform::repairUtf8(result.stderrData))));
}

// Gives the words single-quoted and joined by spaces, ready to paste into a script. All words are
// checked before any quoting starts, so a control character in the last one still yields no
// output.
std::string shellWords(std::initializer_list<std::string_view> words) {
    for (auto word : words) {
        std::string text = platform::repairUtf8(word);
        size_t i = 0;
        while (i < text.size()) {
            auto c = platform::nextCodePoint(text, i);
            if (c && isControlCode(*c)) {
                throw Error::message(fmt::format("refusing a path with control characters: {}", runtimes::quoted(text)));
            }
        }
    }
    std::string out;
    for (auto word : words) {
        // Every word adds at least its two quotes, so out is non-empty after the first one and
        // even an empty word, written as '', gets its separator.
        if (!out.empty()) out += ' ';
        out += '\'';
        for (char c : word) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added, and the quoting reopened: it's becomes 'it'\''s'.
            if (c == '\'') out += "'\\''";
            else out += c;
        }
        out += '\'';
    }
    return out;
}

// The script moves the app into a fresh private folder, works on it there and moves it back. The
// device check comes first so that each move is a rename and not a copy. In the && chain codesign
// precedes xcodebuild, so neither xcodebuild run starts unless the signature matches. The chain's
// status is kept in s because later commands overwrite $?, and the app goes back even when the
// chain failed. The test before that uses -L as well as -e, since -e misses a dangling link, and
// mv into an existing folder would nest the app inside it.
std::string firstLaunchScript(const fs::path& app) {
    const std::string q = shellWords({platform::repairUtf8(app.native())});
    const std::string requirement = shellWords({R"(-R=identifier "com.apple.dt.Xcode" and anchor apple)"});
    const std::string lines[] = {
        fmt::format(R"x([ "$(/usr/bin/stat -f %d {})" = "$(/usr/bin/stat -f %d /private/var/tmp)" ] || {{ echo "Xcode is not on the startup disk" >&2; exit 1; }})x", q),
        "d=$(/usr/bin/mktemp -d /private/var/tmp/quillfen-xcode.XXXXXX) || exit 1",
        R"x(a="$d/Xcode.app")x",
        fmt::format(R"x(/bin/mv {} "$a" || {{ /bin/rmdir "$d"; exit 1; }})x", q),
        fmt::format(R"x(/usr/bin/codesign --verify --deep --strict {} "$a" && /usr/bin/env DEVELOPER_DIR="$a/Contents/Developer" "$a/Contents/Developer/usr/bin/xcodebuild" -license accept && /usr/bin/env DEVELOPER_DIR="$a/Contents/Developer" "$a/Contents/Developer/usr/bin/xcodebuild" -runFirstLaunch)x",
                    requirement),
        "s=$?",
        fmt::format(R"x(if [ -e {0} ] || [ -L {0} ]; then echo "something took the place of Xcode; it is left at $a" >&2; exit 1; fi)x", q),
        fmt::format(R"x(/bin/mv "$a" {} && /bin/rmdir "$d" && exit $s)x", q),
        "exit 1",
    };
    std::string script;
    for (const auto& line : lines) {
        if (!script.empty()) script += '\n';
        script += line;
    }
    return script;
}

std::optional<fs::path> selectedDeveloperDir() {
    platform::SubprocessOptions options;
    options.argv = {toolPath(platform::MacTool::xcode_select), "-p"};
    // xcode-select -p reports DEVELOPER_DIR when it is set, which would hide the system-wide
    // selection wanted here.
    options.environment = environmentWith("DEVELOPER_DIR", std::nullopt);
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
    if (!result.succeeded() || !platform::isValidUtf8(result.stdoutData)) {
        return std::nullopt;
    }
    std::error_code ec;
    fs::path real = fs::canonical(std::string(platform::trimmedWhiteSpace(result.stdoutData)), ec);
    if (ec || !real.has_relative_path()) {
        return std::nullopt;
    }
    fs::path app = real;
    // Climbs from the developer folder to the bundle: /Applications/Xcode.app/Contents/Developer
    // gives /Applications/Xcode.app. For /Library/Developer/CommandLineTools it ends at /Library,
    // which has no app extension, so the result is empty.
    for (int i = 0; i < 2; ++i) {
        if (app == app.root_path()) return std::nullopt;
        app = app.parent_path();
    }
    std::string name = app.filename().native();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "app") {
        return std::nullopt;
    }
    return app;
}

std::pair<std::string, fs::path> findInstalled(const fs::path& root, std::string_view request) {
    auto normalized = pins::normalizeRequest("xcode", request);
    if (!normalized) {
        throw Error::message(fmt::format("{} is not a version", runtimes::quoted(std::string(request))));
    }
    const std::string& r = *normalized;
    auto installed = store::installedVersions(root, "xcode");
    const std::string* chosen = nullptr;
    for (const auto& v : installed) {
        // Keeps the highest matching version; on a tie the later entry wins. chosen points into
        // installed, which must stay unchanged until the copy below.
        if (version::matches(r, v) && (chosen == nullptr || version::compare(v, *chosen) >= 0)) {
            chosen = &v;
        }
    }
    if (chosen == nullptr) {
        std::string list;
        for (const auto& v : installed) {
            if (!list.empty()) list += ", ";
            list += v;
        }
        throw Error::message(fmt::format("Xcode {} is not installed (installed: {})", r, list.empty() ? "none" : list));
    }
    const std::string v = *chosen;
    version::validateName(v);
    fs::path link = root / "xcode" / v / "Xcode.app";
    std::error_code ec;
    // Resolves the link to the real bundle, and fails if the app it leads to has been removed.
    fs::path app = fs::canonical(link, ec);
    if (ec) {
        throw errors::ioErrorWithContext(
            ec.value(), fmt::format("the app of Xcode {} is gone ({}): install it again", v, store::display(link)));
    }
    return {v, app};
}

// A non-zero exit is not an error here: callers must look at the code, which is -1 when the run
// gave none. Only a failed run throws.
ToolRun runTool(platform::MacTool tool, std::initializer_list<std::string_view> words, const fs::path& target) {
    platform::SubprocessOptions options;
    options.argv = {toolPath(tool)};
    for (auto w : words) options.argv.emplace_back(w);
    options.argv.push_back(target.native());
    // Fixes the locale so that the tool's wording does not change with the user's language.
    options.environment = environmentWith("LC_ALL", "C");
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running " + toolPath(tool));
    }
    return ToolRun{result.exitCode.value_or(-1), std::move(result.stdoutData), std::move(result.stderrData)};
}

// Standard output comes first and standard error follows with no separator; only the outer ends
// are trimmed.
std::string toolOutput(const ToolRun& run) {
    return std::string(platform::trimmedWhiteSpace(platform::repairUtf8(run.out) + platform::repairUtf8(run.err)));
}

std::vector<std::string> environmentWith(std::string_view name, const std::optional<std::string>& value) {
    // The equals sign keeps longer names apart: removing LC_ALL leaves LC_ALL_X alone. Old entries
    // go before the new one is added, so the name occurs at most once. No value removes the
    // variable, while an empty string sets it to empty.
    const std::string prefix = std::string(name) + "=";
    std::vector<std::string> env;
    for (auto& entry : platform::Subprocess::currentEnvironment()) {
        if (!entry.starts_with(prefix)) env.push_back(std::move(entry));
    }
    if (value) env.push_back(prefix + *value);
    return env;
}

// Compares component by component without touching the disk. /a//b equals /a/b, but /a/b/ does
// not, and links must be resolved beforehand.
bool samePath(const fs::path& a, const fs::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace quillfen::runtimes::xcode
