/*
 * Answers one completion request: the left and right parts of a line go in, and one text line per
 * suggestion comes out on context.out. runComplete first builds the engine, then collects the
 * short-name alias and, for a command without a spec, an executable path, and passes these to the
 * engine with the working folder. completionEngine is declared in Commands.hpp for use by other
 * commands too; it settles the specs folder before opening it, and reports a folder that cannot be
 * opened as a ToolError.
 */
#include "quillfen/Commands.hpp"

#include "cli-commands/Escape.hpp"
#include "platform/Bundle.hpp"
#include "platform/UserPaths.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/SpecStore.hpp"

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace quillfen::tool {

namespace fs = std::filesystem;
using completion::SuggestionKind;

namespace {

std::string_view kindWord(SuggestionKind kind) {
    switch (kind) {
    case SuggestionKind::subcommand: return "subcommand";
    case SuggestionKind::option: return "option";
    case SuggestionKind::arg: return "arg";
    case SuggestionKind::special: return "special";
    case SuggestionKind::shortcut: return "shortcut";
    case SuggestionKind::mixin: return "mixin";
    case SuggestionKind::file: return "file";
    case SuggestionKind::folder: return "folder";
    case SuggestionKind::auto_: return "auto";
    case SuggestionKind::script: return "script";
    }
    // Reached only for a value that matches none of the cases, which the type of an enum class
    // does not rule out.
    return "arg";
}

// The command word of a line: its first blank-separated word.
std::string commandWord(std::string_view left) {
    size_t start = left.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    size_t end = left.find_first_of(" \t", start);
    if (end == std::string_view::npos) {
        // A word with no blank after it may still be being typed, so it does not count yet: "git"
        // gives an empty string, "git " gives "git".
        return {};
    }
    return std::string(left.substr(start, end - start));
}

// Searches the PATH of the given UserPaths in order and returns the first match. A name with a
// slash is already a path and gives nothing, as does an empty name or an unset PATH.
std::optional<std::string> executablePath(const std::string& name, const platform::UserPaths& paths) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    const auto path = paths.variable("PATH");
    if (!path) {
        return std::nullopt;
    }
    std::string_view rest(*path);
    while (true) {
        size_t colon = rest.find(':');
        // Without a further colon, substr(0, npos) takes all that is left, so the last entry is
        // tried before the loop ends. "/usr/bin::/bin" gives "/usr/bin", an empty entry that is
        // skipped, then "/bin".
        std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) {
            std::string candidate = std::string(entry) + "/" + name;
            std::error_code ec;
            // Folders can carry the execute bit too, hence the file test first. The error_code
            // form makes a missing or unreadable entry count as no match instead of throwing.
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// --specs, else $QUILLFEN_SPECS, else the bundle's own specs.
fs::path specsFolder(const std::optional<std::string>& specs, const platform::UserPaths& paths) {
    // The first source that is set wins without a look at the disk; a wrong folder shows up when
    // completionEngine opens the store.
    if (specs) {
        return *specs;
    }
    if (auto fromEnvironment = paths.variable("QUILLFEN_SPECS")) {
        return *fromEnvironment;
    }
    auto bundle = platform::Bundle::main();
    if (!bundle) {
        throw ToolError::failure("no specs: pass --specs <dir> or set QUILLFEN_SPECS (see scripts/fetch-specs)");
    }
    return bundle->resources() / "specs";
}

} // namespace

std::shared_ptr<completion::CompletionEngine> completionEngine(const std::optional<std::string>& specs,
                                                              const platform::UserPaths& paths) {
    const fs::path folder = specsFolder(specs, paths);
    std::shared_ptr<completion::SpecStore> store;
    try {
        store = std::make_shared<completion::SpecStore>(folder);
    } catch (const std::exception&) {
        // The folder may come from the command line or the environment, so its control characters
        // are escaped before it goes into a message. The original exception text is not passed on.
        throw ToolError::failure("no specs in " + cli::escapingControlCharacters(folder.string()) +
             ": pass --specs <dir> or set QUILLFEN_SPECS (see scripts/fetch-specs)");
    }
    auto manPages =
        std::make_shared<completion::ManPages>(completion::ManPages::defaultDirectories(), "/usr/bin/mandoc", 2.0);
    return std::make_shared<completion::CompletionEngine>(store, manPages, 200, paths);
}

namespace {

// The short command name completes as the tool itself.
std::map<std::string, std::string> shortNameAliases() {
    std::map<std::string, std::string> aliases;
    const std::string shortName = storedShortName();
    // With no name stored or given, an entry under the empty string would be an alias for nothing.
    if (!shortName.empty()) {
        aliases[shortName] = "quillfen";
    }
    return aliases;
}

// A command without a spec is completed from its manual page, found by its path.
std::optional<std::string> manPageCommandPath(const completion::CompletionEngine& engine, std::string_view left,
                                              const std::map<std::string, std::string>& aliases,
                                              const platform::UserPaths& paths) {
    const std::string command = commandWord(left);
    // No value means that no manual page is needed: there is no finished command word, or an alias
    // or a spec covers it. The empty string returned below means something else, a command without
    // a spec that PATH does not lead to.
    if (command.empty() || aliases.contains(command) || engine.store().resolve(command)) {
        return std::nullopt;
    }
    return executablePath(command, paths).value_or("");
}

// Builds one line per suggestion: kind, tab, display name, then two spaces and the description if
// there is one. An option --all described as "Show all" becomes "option", a tab and "--all  Show
// all". The texts are escaped but the separators are not, so a tab or newline inside a name cannot
// be taken for one of them.
std::string suggestionLines(const completion::Completion& result) {
    std::string out;
    for (const auto& suggestion : result.suggestions) {
        out += kindWord(suggestion.kind);
        out += '\t';
        out += cli::escapingControlCharacters(suggestion.displayName);
        if (suggestion.description) {
            out += "  " + cli::escapingControlCharacters(*suggestion.description);
        }
        out += '\n';
    }
    return out;
}

} // namespace

int runComplete(const std::optional<std::string>& specs, const std::string& left, const std::string& right,
                const ToolContext& context) {
    auto engine = completionEngine(specs, context.paths);
    std::error_code ec;
    // With the error_code form a deleted or unreadable working folder gives an empty path instead
    // of an exception, and completion goes on with an empty string.
    const std::string workingFolder = fs::current_path(ec).string();
    const auto aliases = shortNameAliases();
    const auto commandPath = manPageCommandPath(*engine, left, aliases, context.paths);

    auto result = engine->complete({.left = left,
                                    .right = right,
                                    .workingFolder = [workingFolder]() -> std::optional<std::string> { return workingFolder; },
                                    .aliases = aliases,
                                    .executablePath = commandPath});
    // No result is not a failure: nothing is written and the status is still 0.
    if (result) {
        context.out.write(suggestionLines(*result));
    }
    return 0;
}

} // namespace quillfen::tool
