/*
 * Collects the git details for a shell prompt by running git and reading its output.
 * GitProbe::status first walks up from the folder to find a repository, so git is not started
 * elsewhere. It then runs git twice: once to list the configured filters, and once for the status
 * with those filters switched off through the environment. GitStatus counts the entries of that
 * output, and an operation in progress is read from marker files in the git directory. A failure
 * on the way gives no status instead of an error.
 */
#include "QuillfenPrompt/GitProbe.hpp"

#include "platform/RegularFile.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <unistd.h>

namespace quillfen::prompt {

namespace fs = std::filesystem;

namespace {

// The pieces are views into text, which must outlive them. With keepEmpty a separator at the end
// adds an empty last piece; without it empty pieces are dropped, so a text of separators alone
// gives an empty list.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (keepEmpty || !piece.empty()) {
            pieces.push_back(piece);
        }
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// A decimal number with an optional sign; anything unreadable is 0.
std::int64_t readInteger(std::string_view text) {
    // from_chars accepts a minus sign but not a plus, so the plus is taken off first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12" gives 12, while "12x" or a number too large for 64 bits
    // gives 0.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// At most four fields: the first three spaces separate, the rest is the fourth.
std::vector<std::string_view> statusFields(std::string_view line) {
    // "# branch.ab +1 -2" gives "#", "branch.ab", "+1" and "-2". The last field is always added,
    // so the list is never empty and callers may read fields[0] without a check.
    std::vector<std::string_view> fields;
    while (fields.size() < 3) {
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            break;
        }
        fields.push_back(line.substr(0, space));
        line.remove_prefix(space + 1);
    }
    fields.push_back(line);
    return fields;
}

bool present(const fs::path& path) {
    // Passing an error code keeps exists from throwing. A path that cannot be examined counts as
    // absent.
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

// Adds up the lines of git's porcelain v2 format. Unknown kinds of lines are passed over, and an
// empty text leaves the counts as they were initialised.
GitStatus::GitStatus(std::string_view porcelain) {
    std::string commit;
    std::string head;
    bool sawHead = false;
    for (const std::string_view line : split(porcelain, '\n', false)) {
        const auto fields = statusFields(line);
        const std::string_view kind = fields[0];
        if (kind == "#" && fields.size() >= 3) {
            if (fields[1] == "branch.oid") {
                commit = fields[2];
            } else if (fields[1] == "branch.head") {
                head = fields[2];
                sawHead = true;
            } else if (fields[1] == "branch.ab" && fields.size() == 4) {
                // The sign is cut off before reading, so "+2 -3" gives ahead 2 and behind 3, both
                // positive. The check for an empty field is needed because substr(1) throws on an
                // empty view.
                ahead = readInteger(fields[2].empty() ? fields[2] : fields[2].substr(1));
                behind = readInteger(fields[3].empty() ? fields[3] : fields[3].substr(1));
            } else if (fields[1] == "stash") {
                stashed = readInteger(fields[2]);
            }
        } else if ((kind == "1" || kind == "2") && fields.size() >= 2) {
            const std::string_view code = fields[1];
            if (code.size() != 2) {
                continue;
            }
            const char x = code[0];
            const char y = code[1];
            // The first letter is the state in the index, the second the one in the working tree,
            // and "." means unchanged. One file can raise several counts: "MM" adds one each to
            // staged, unstaged, added and modified.
            staged += x != '.';
            unstaged += y != '.';
            added += x == 'A' || x == 'M' || x == 'T';
            modified += y == 'M' || y == 'T';
            // A single "or" makes one entry count once, even if both letters are D.
            deleted += x == 'D' || y == 'D';
            renamed += x == 'R' || x == 'C';
        } else if (kind == "u") {
            ++conflicted;
        } else if (kind == "?") {
            ++untracked;
        }
    }
    // Decided after the loop, so the order of the two header lines does not matter. Without a
    // branch the first seven characters of the commit stand in for its name.
    if (sawHead && head == "(detached)") {
        branch = commit.substr(0, std::min<size_t>(7, commit.size()));
    } else {
        branch = head;
    }
}

// Leaves out empty texts and counts of zero, so a missing key means there is nothing to show.
std::vector<protocol::PromptValue> GitStatus::promptValues() const {
    std::vector<protocol::PromptValue> values;
    const auto text = [&](const char* key, const std::string& value) {
        // Control characters are taken out before the text is checked for being empty, so a value
        // made only of them is left out too.
        std::string clean = strippingControlCharacters(value);
        if (!clean.empty()) {
            values.push_back({key, std::move(clean)});
        }
    };
    const auto count = [&](const char* key, std::int64_t value) {
        if (value > 0) {
            values.push_back({key, strippingControlCharacters(std::to_string(value))});
        }
    };
    text("git_branch", branch);
    count("git_ahead", ahead);
    count("git_behind", behind);
    count("git_staged", staged);
    count("git_unstaged", unstaged);
    count("git_added", added);
    count("git_modified", modified);
    count("git_deleted", deleted);
    count("git_renamed", renamed);
    count("git_untracked", untracked);
    count("git_conflicted", conflicted);
    count("git_stashed", stashed);
    text("git_state", state);
    if (isDirty()) {
        values.push_back({"git_dirty", "1"});
    }
    return values;
}

std::string strippingControlCharacters(std::string_view text) { return platform::withoutControlCharacters(text); }

std::optional<fs::path> GitProbe::findExecutable() {
    return findExecutable({"/usr/bin/git", "/usr/local/bin/git"});
}

std::optional<fs::path> GitProbe::findExecutable(const std::vector<fs::path>& candidates) {
    // The first candidate that is a regular file and may be executed wins, so the order of the
    // list is the preference. PATH is not consulted.
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// With these options git writes the scope, a zero byte, the key, a line break, the value and
// another zero byte. filterOverrides depends on that layout, so the two must change together.
const std::vector<std::string>& GitProbe::filterListingArguments() {
    static const std::vector<std::string> arguments{"config", "--show-scope", "-z", "--get-regexp", "^filter\\."};
    return arguments;
}

// A prompt runs this often, so it must not get in the way of other git commands: optional locks
// are off, no file system monitor is started and submodules are not searched.
const std::vector<std::string>& GitProbe::statusArguments() {
    static const std::vector<std::string> arguments{
        "--no-optional-locks", "-c", "core.fsmonitor=false", "status", "--porcelain=v2", "--branch",
        "--show-stash", "--ignore-submodules=all"};
    return arguments;
}

// A fixed set instead of the caller's environment, so variables such as GIT_DIR cannot redirect
// the probe. HOME is kept because git finds the user's configuration through it.
platform::Environment GitProbe::baseEnvironment(const platform::UserPaths& paths) {
    return {
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LC_ALL", "C"},
        {"GIT_OPTIONAL_LOCKS", "0"},
        {"GIT_CONFIG_COUNT", "0"},
        {"HOME", paths.variable("HOME").value_or(paths.home().string())},
    };
}

std::optional<GitStatus> GitProbe::status(const std::string& folder) const {
    if (!executable) {
        return std::nullopt;
    }
    const auto repository = findRepository(folder);
    if (!repository) {
        return std::nullopt;
    }
    // A copy that hides the member of the same name: the overrides added below belong to this call
    // alone.
    auto environment = this->environment;
    const auto listing = run(filterListingArguments(), folder, environment);
    // git config exits with 1 when no key matches, which here only means that no filters are set.
    if (!listing || (listing->status != 0 && listing->status != 1)) {
        return std::nullopt;
    }
    const auto overrides = filterOverrides(listing->output);
    // Git reads as many numbered pairs as the count says, starting at 0, so the count has to match
    // the loop below.
    environment["GIT_CONFIG_COUNT"] = std::to_string(overrides.size());
    for (size_t i = 0; i < overrides.size(); ++i) {
        environment["GIT_CONFIG_KEY_" + std::to_string(i)] = overrides[i].first;
        environment["GIT_CONFIG_VALUE_" + std::to_string(i)] = overrides[i].second;
    }
    const auto result = run(statusArguments(), folder, environment);
    if (!result || result->status != 0) {
        return std::nullopt;
    }
    GitStatus status(platform::repairUtf8(result->output));
    status.state = repositoryState(repository->gitDirectory);
    return status;
}

std::optional<GitProbe::Repository> GitProbe::findRepository(const fs::path& folder) {
    // A shell reports an absolute folder; anything else would be looked up from ours.
    if (!folder.is_absolute()) {
        return std::nullopt;
    }
    fs::path current = folder.lexically_normal();
    if (current.has_relative_path() && !current.has_filename()) {
        current = current.parent_path(); // "a/b/" names the same folder as "a/b"
    }
    while (true) {
        const fs::path dotGit = current / ".git";
        std::error_code error;
        const auto kind = fs::status(dotGit, error).type();
        if (kind == fs::file_type::directory) {
            return Repository{current, dotGit};
        }
        // If nothing was found, or the lookup failed, the search goes on in the parent. Anything
        // else that is not a folder is read as the small text file which worktrees and submodules
        // use in place of a git directory.
        if (kind != fs::file_type::not_found && kind != fs::file_type::none) {
            const auto contents = platform::RegularFile::read(dotGit, 4096);
            if (!contents || !platform::isValidUtf8(contents->data)) {
                return std::nullopt;
            }
            const auto lines = split(contents->data, '\n', false);
            if (lines.empty() || !lines.front().starts_with("gitdir: ")) {
                return std::nullopt;
            }
            const std::string target(lines.front().substr(8));
            // A relative target starts at the folder that holds the .git file and not at the
            // process's own folder.
            return Repository{current, target.starts_with('/') ? fs::path(target) : current / target};
        }
        const fs::path parent = current.parent_path();
        // The parent of the root is the root itself, which ends the walk.
        if (parent.native() == current.native()) {
            return std::nullopt;
        }
        current = parent;
    }
}

std::optional<GitProbe::RunResult> GitProbe::run(const std::vector<std::string>& arguments, const std::string& folder,
                                                 const platform::Environment& environment) const {
    if (!executable) {
        return std::nullopt;
    }
    platform::SubprocessOptions options;
    options.argv.push_back(executable->string());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = platform::environmentEntries(environment);
    options.workingDirectory = folder;
    // The group is killed at the deadline while the child is unreaped, so a grandchild
    // holding the pipe cannot keep the probe waiting past it.
    options.deadline = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(timeout * 1000)));
    options.stderrLimit = 0;
    try {
        auto result = platform::Subprocess::run(options);
        // A run that timed out or ended without an exit code gives nothing. A nonzero exit code is
        // passed on, since the caller has to tell 1 from other failures.
        if (result.timedOut || !result.exitCode) {
            return std::nullopt;
        }
        return RunResult{*result.exitCode, std::move(result.stdoutData)};
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::vector<std::pair<std::string, std::string>> GitProbe::filterOverrides(std::string_view listing) {
    const std::string text = platform::repairUtf8(listing);
    const auto pieces = split(text, '\0', true);
    std::vector<std::string> drivers;
    // Scopes and entries alternate, so the entries sit at 1, 3, 5 and so on. The bound leaves out
    // a last piece that no zero byte ended, as it may be cut short.
    for (size_t i = 1; i + 1 < pieces.size(); i += 2) {
        const std::string_view piece = pieces[i];
        const std::string_view key = piece.substr(0, piece.find('\n'));
        if (!key.starts_with("filter.")) {
            continue;
        }
        const size_t lastDot = key.rfind('.');
        // In "filter.clean" the last dot is at 6, so there is no name between prefix and action.
        if (lastDot < 7) {
            continue; // no dot after the prefix
        }
        const std::string_view action = key.substr(lastDot + 1);
        if (action != "clean" && action != "smudge" && action != "process") {
            continue;
        }
        // The name may itself contain dots: in "filter.a.b.clean" the last dot is at 10, which
        // leaves "a.b". A driver with several actions is listed once.
        std::string name(key.substr(7, lastDot - 7));
        if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) {
            drivers.push_back(std::move(name));
        }
    }
    std::vector<std::pair<std::string, std::string>> overrides;
    for (const auto& name : drivers) {
        auto disabled = disabledFilter(name);
        overrides.insert(overrides.end(), disabled.begin(), disabled.end());
    }
    return overrides;
}

// Covers all three commands even if only one was configured. "required" is turned off as well,
// because git treats a required filter that does not run as an error.
std::vector<std::pair<std::string, std::string>> GitProbe::disabledFilter(const std::string& name) {
    const std::string prefix = "filter." + name;
    return {{prefix + ".clean", ""}, {prefix + ".smudge", ""}, {prefix + ".process", ""}, {prefix + ".required", "false"}};
}

// The order matters where markers overlap: a rebase that stops at a conflict can also leave
// CHERRY_PICK_HEAD, and it must still be shown as a rebase.
std::string GitProbe::repositoryState(const fs::path& gitDirectory) {
    if (present(gitDirectory / "rebase-merge")) {
        return "rebase";
    }
    if (present(gitDirectory / "rebase-apply")) {
        // git am and the older kind of rebase share this folder; the "applying" file inside marks
        // the former.
        return present(gitDirectory / "rebase-apply" / "applying") ? "am" : "rebase";
    }
    if (present(gitDirectory / "MERGE_HEAD")) {
        return "merge";
    }
    if (present(gitDirectory / "CHERRY_PICK_HEAD")) {
        return "cherry-pick";
    }
    if (present(gitDirectory / "REVERT_HEAD")) {
        return "revert";
    }
    if (present(gitDirectory / "BISECT_LOG")) {
        return "bisect";
    }
    return "";
}

} // namespace quillfen::prompt
