/*
 * Decides whether a short command name may be linked, and reads the stored one. A check applies
 * the written rules first and starts a shell only for a non-empty name that passes them; the
 * shell's output lines are then filtered, and whatever remains means the name is taken. Failing to
 * get an answer is kept apart from an answer with no lines. The stored name goes through the same
 * rules but starts no shell.
 */
#include "QuillfenShellScripts/ShortName.hpp"

#include "QuillfenShellScripts/Disclaim.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Subprocess.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;

namespace quillfen::shell::ShortName {

namespace {

constexpr std::string_view allowedCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+-";

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// A probe without an answer does not block the name; only a broken rule or a found use does.
bool allowsUse(const Check& check) {
    return std::holds_alternative<Free>(check) || std::holds_alternative<Unknown>(check);
}

// An empty name passes, since it stands for having no short name. The rules run in order and the
// first broken one gives the message, so "-x" passes the character test and is refused for its
// first character.
std::optional<std::string> validate(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name == "quillfen") {
        return "quillfen is its full name already";
    }
    if (name == "none") {
        return "none means no short name";
    }
    if (platform::graphemeCount(name) > 32) {
        return "a short name has at most 32 characters";
    }
    // Any byte outside the ASCII set (every non-ASCII scalar) breaks the rule.
    for (char c : name) {
        if (allowedCharacters.find(c) == std::string_view::npos) {
            return "use only letters, digits and . _ + -";
        }
    }
    if (!isAsciiAlnum(name.front())) {
        return "start with a letter or a digit";
    }
    return std::nullopt;
}

namespace {

// The login, interactive zsh that answers, with the name as $1; nothing when the
// program to start cannot be found.
std::optional<platform::SubprocessOptions> probeOptions(const std::string& name, const platform::UserPaths& paths,
                                                        std::chrono::milliseconds timeout) {
    // With -c, zsh takes the word after the code as $0, so the extra "zsh" is needed for the name
    // to land in $1.
    std::vector<std::string> arguments{"-l", "-i", "-c", "whence -va -- \"$1\"", "zsh", name};
    platform::SubprocessOptions options;
    try {
        auto [program, argv] = Disclaim::command("/bin/zsh", arguments, paths);
        options.argv.push_back(program.native());
        options.argv.insert(options.argv.end(), argv.begin(), argv.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    platform::Environment env = paths.environment();
    env["QUILLFEN_DIR"] = "/var/empty/quillfen-none";
    env["TERM"] = "dumb";
    options.environment = platform::environmentEntries(env);
    options.deadline = timeout;
    options.stdoutLimit = 256 * 1024;
    options.stderrLimit = 0;
    return options;
}

// whence's "<name> is " lines, minus the one naming our own link.
std::vector<std::string> whenceLines(std::string_view output, const std::string& name, const fs::path& link) {
    // For the name qf and the link /b/qf, "qf is /b/qf" is dropped and "qf is an alias for git" is
    // kept. The lines are copied, so they outlive the output they were cut from.
    const std::string prefix = name + " is ";
    const std::string ownLine = prefix + link.native();
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= output.size()) {
        size_t end = output.find('\n', begin);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string_view line = output.substr(begin, end - begin);
        if (!line.empty() && line.starts_with(prefix) && line != ownLine) {
            lines.emplace_back(line);
        }
        begin = end + 1;
    }
    return lines;
}

} // namespace

// No answer means that the command could not be built, the runner threw or the time ran out. The
// exit status is not consulted: a name the shell does not know simply leaves an empty list.
std::optional<std::vector<std::string>> probe(const std::string& name, const fs::path& link,
                                              const platform::UserPaths& paths,
                                              const platform::ProcessRunner& runner,
                                              std::chrono::milliseconds timeout) {
    auto options = probeOptions(name, paths, timeout);
    if (!options) {
        return std::nullopt;
    }
    platform::SubprocessResult result;
    try {
        result = runner.run(*options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (result.timedOut) {
        return std::nullopt;
    }
    return whenceLines(platform::isValidUtf8(result.stdoutData) ? result.stdoutData : std::string(), name, link);
}

Check check(const std::string& name, const fs::path& binFolder, const platform::UserPaths& paths,
            const platform::ProcessRunner& runner) {
    if (auto message = validate(name)) {
        return Invalid{*message};
    }
    // Must follow validate, which accepts an empty name; without this step a shell would be asked
    // about an empty word.
    if (name.empty()) {
        return Free{};
    }
    auto lines = probe(name, binFolder / name, paths, runner, checkTimeout);
    if (!lines) {
        return Unknown{};
    }
    if (lines->empty()) {
        return Free{};
    }
    return Taken{std::move(*lines)};
}

// Nothing stored gives "qf", while a stored empty text stays empty. A stored "none" breaks a rule
// and so also ends up empty.
std::string stored(const StoredValue& defaults) {
    std::optional<std::string> value = defaults ? defaults("shortName") : std::nullopt;
    if (!value) {
        return std::string(defaultName);
    }
    return validate(*value) ? std::string() : *value;
}

std::string stored(const platform::Defaults& defaults) {
    return stored([&defaults](std::string_view key) { return defaults.string(key); });
}

} // namespace quillfen::shell::ShortName
