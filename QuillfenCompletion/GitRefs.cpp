/*
 * Answers Git completions by reading a repository's own files, without running git. A working
 * directory is traced up to its .git, the files there are parsed into one immutable snapshot of
 * branches, tags, remotes, aliases and stashes, and that is turned into suggestions for the
 * generator asked for. Locations, snapshots and the user's global aliases are cached, each under
 * its own lock, which is not held while files are read. A cached value is checked through its
 * watch, then, where stamps were kept, through stat, and only then rebuilt; the in-memory path
 * stops after the watch.
 */
#include "QuillfenCompletion/GitRefs.hpp"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <set>
#include <unordered_set>
#include <sys/stat.h>

#include "QuillfenCompletion/TextUtil.hpp"

namespace quillfen::completion {

using detail::joinPath;
using detail::lowerAscii;
using detail::nonEmptyLines;
using detail::standardizePath;
using detail::trimBlanks;

namespace {

// The first three are byte limits for readText; a file over its limit is treated like a missing
// one. The small limit serves the files of which one line counts: .git, commondir and HEAD.
constexpr std::int64_t kSmallFile = 4096;
constexpr std::int64_t kConfigFile = 1048576;
constexpr std::int64_t kPackedRefs = 4194304;
// Counts regular files, not folders, over branches, remotes and tags together.
constexpr int kRefBudget = 20000;
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxRepositories = 32;
constexpr std::size_t kMaxLocations = 64;

struct LooseRef {
    std::string name;
    double modified;
};

std::string firstNonEmptyLine(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    for (std::string_view line : nonEmptyLines(*text)) {
        return std::string(line);
    }
    return {};
}

// Collects the loose refs below a folder, named relative to where the walk began: from refs/heads,
// the file refs/heads/feature/x becomes feature/x through the prefix built up on the way down.
void walkRefs(const std::string& folder, const std::string& prefix, int depth, std::vector<FileStamp>& stamps,
              std::vector<LooseRef>& into, int& budget) {
    // Stamped before reading, and even if missing, so a folder that appears later is noticed. Git
    // updates a loose ref by renaming a lock file over it, which changes the folder's time, so the
    // ref files need no stamps of their own.
    stamps.emplace_back(folder);
    if (depth > kMaxDepth || budget <= 0) {
        return;
    }
    std::vector<std::string> names;
    {
        // The inner scope closes the folder before the walk goes deeper, so a deep tree holds one
        // descriptor at a time.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) {
            return;
        }
        while (dirent* e = ::readdir(dir.get())) {
            std::string_view n = e->d_name;
            if (n != "." && n != "..") {
                names.emplace_back(n);
            }
        }
    }
    // readdir order is arbitrary; sorting makes the same refs survive each time the budget runs
    // out.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (budget <= 0) {
            break;
        }
        if (name.starts_with('.') || name.ends_with(".lock") || detail::hasControlOrSpace(name)) {
            continue;
        }
        std::string path = joinPath(folder, name);
        struct stat st {};
        // lstat does not follow links, so a link is neither folder nor regular file here and is
        // left out; a link to a parent folder cannot send the walk in circles.
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            walkRefs(path, prefix + name + "/", depth + 1, stamps, into, budget);
        } else if (S_ISREG(st.st_mode)) {
            --budget;
            into.push_back(LooseRef{prefix + name, static_cast<double>(st.st_mtim.tv_sec) +
                                                       static_cast<double>(st.st_mtim.tv_nsec) / 1e9});
        }
    }
}

std::vector<std::string> newestFirst(std::vector<LooseRef> refs) {
    // The name settles ties between refs with the same time, which std::sort would otherwise leave
    // in no fixed order.
    std::sort(refs.begin(), refs.end(), [](const LooseRef& a, const LooseRef& b) {
        if (a.modified != b.modified) {
            return a.modified > b.modified;
        }
        return a.name < b.name;
    });
    std::vector<std::string> out;
    out.reserve(refs.size());
    for (LooseRef& r : refs) {
        out.push_back(std::move(r.name));
    }
    return out;
}

SuggestionInfo suggestion(std::string name, std::optional<std::string> description, double priority,
                          std::optional<SuggestionKind> type = std::nullopt) {
    SuggestionInfo info;
    info.names.push_back(std::move(name));
    info.description = std::move(description);
    info.priority = priority;
    info.type = type;
    return info;
}

} // namespace

GitRefs::GitRefs(std::string home, std::optional<std::string> xdgConfigHome,
                 std::shared_ptr<platform::ChangeWatch> changes)
    : home_(std::move(home)), xdgConfigHome_(std::move(xdgConfigHome)), changes_(std::move(changes)) {}

std::optional<GitRefs::Repository> GitRefs::locateRepository(const std::string& workingDirectory) {
    std::vector<FileStamp> stamps;
    return locateRepository(workingDirectory, stamps);
}

// Finds the nearest .git at or above the folder and stamps every one tried, missing ones included:
// if /a/b/c was found to belong to /a, a .git made later in /a/b must be noticed.
std::optional<GitRefs::Repository> GitRefs::locateRepository(const std::string& workingDirectory,
                                                             std::vector<FileStamp>& stamps) {
    // An empty or relative folder never stands for the process's own folder.
    if (!workingDirectory.starts_with('/')) {
        return std::nullopt;
    }
    std::string folder = standardizePath(workingDirectory);
    std::string dotGit;
    struct stat st {};
    while (true) {
        dotGit = joinPath(folder, ".git");
        stamps.emplace_back(dotGit);
        if (::stat(dotGit.c_str(), &st) == 0) {
            break;
        }
        if (folder == "/") {
            return std::nullopt;
        }
        folder = detail::parentPath(folder);
    }
    if (S_ISDIR(st.st_mode)) {
        return Repository{dotGit, commonDirectory(dotGit, stamps)};
    }
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Linked worktrees and submodules have a .git file in place of the folder, with a line naming
    // the real one after gitdir:, which is 7 characters long.
    std::string line = firstNonEmptyLine(readText(dotGit, kSmallFile));
    if (!line.starts_with("gitdir:")) {
        return std::nullopt;
    }
    std::string_view value = trimBlanks(std::string_view(line).substr(7));
    if (value.empty()) {
        return std::nullopt;
    }
    // A relative value counts from the folder holding the .git file, not from the working
    // directory the search began in.
    std::string gitDir = value.starts_with('/') ? std::string(value) : joinPath(folder, value);
    gitDir = standardizePath(gitDir);
    return Repository{gitDir, commonDirectory(gitDir, stamps)};
}

std::string GitRefs::commonDirectory(const std::string& gitDirectory) {
    std::vector<FileStamp> stamps;
    return commonDirectory(gitDirectory, stamps);
}

// A linked worktree has its own HEAD but shares refs, config and the stash log with the main
// repository, whose Git folder commondir names. Without that file, or with a blank one, the Git
// folder is its own common folder. The stamp is added either way, so a commondir that appears
// later is noticed.
std::string GitRefs::commonDirectory(const std::string& gitDirectory, std::vector<FileStamp>& stamps) {
    std::string path = joinPath(gitDirectory, "commondir");
    stamps.emplace_back(path);
    std::string line = firstNonEmptyLine(readText(path, kSmallFile));
    std::string_view value = trimBlanks(line);
    if (value.empty()) {
        return gitDirectory;
    }
    return standardizePath(value.starts_with('/') ? std::string(value) : joinPath(gitDirectory, value));
}

// Keeps full ref names in file order. A line holds an object id, a space and the name; # marks the
// header, and ^ gives the object that the annotated tag above points to, which is no ref.
std::vector<std::string> GitRefs::parsePackedRefs(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : nonEmptyLines(text)) {
        if (line.starts_with('#') || line.starts_with('^')) {
            continue;
        }
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            continue;
        }
        std::string_view name = trimBlanks(line.substr(space + 1));
        if (name.starts_with("refs/") && !detail::hasControlOrSpace(name)) {
            out.emplace_back(name);
        }
    }
    return out;
}

// Loose refs come first in their given order; packed ones follow unless a loose ref has the same
// name, as Git lets the loose one win. Loose main with packed refs/heads/main and refs/heads/dev
// gives main, dev.
std::vector<std::string> GitRefs::mergePacked(const std::vector<std::string>& loose, std::string_view prefix,
                                              const std::vector<std::string>& packed) {
    std::vector<std::string> out = loose;
    // The views point into `loose`, which stays put; views into `out` would dangle once it grows.
    std::set<std::string_view> seen(loose.begin(), loose.end());
    for (const std::string& name : packed) {
        if (!name.starts_with(prefix)) {
            continue;
        }
        std::string_view rest = std::string_view(name).substr(prefix.size());
        if (!seen.count(rest)) {
            out.emplace_back(rest);
        }
    }
    return out;
}

std::string GitRefs::displayURL(std::string_view url) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = url.find('/', hostStart);
    if (hostEnd == std::string_view::npos) {
        hostEnd = url.size();
    }
    std::string_view authority = url.substr(hostStart, hostEnd - hostStart);
    // Only the part before the first slash is searched, and its last @ counts, because a password
    // may hold one itself: a:b@c@host/x after the scheme becomes host/x.
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    // Drop the user name and any password or token in front of the host.
    return std::string(url.substr(0, hostStart)) + std::string(url.substr(hostStart + at + 1));
}

// Git appends to this log, so the newest stash is on the last line. Walking backwards puts it at
// position 0, the number `listed` gives it in stash@{0}.
std::vector<std::string> GitRefs::parseStashLog(std::string_view text) {
    std::vector<std::string_view> lines = nonEmptyLines(text);
    std::vector<std::string> out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::size_t tab = it->find('\t');
        if (tab != std::string_view::npos) {
            out.emplace_back(it->substr(tab + 1));
        }
    }
    return out;
}

// Reads one value from after its = sign. Blanks wait in `pending` until a later character shows
// that they lie inside the value: for ` a  b  # note` the leading blank is dropped, the two
// between a and b are kept, and the last two are lost when # ends the value, giving `a  b`.
std::string GitRefs::parseValue(std::string_view afterEquals, const std::vector<std::string_view>& lines,
                                std::size_t& next) {
    std::string result;
    std::string pending;
    bool quoted = false;
    std::string_view cur = afterEquals;
    std::size_t i = 0;
    while (true) {
        if (i >= cur.size()) {
            return result;
        }
        char c = cur[i];
        if (c == '\\') {
            // A backslash at the end of a line joins the next one; an open quote and waiting
            // blanks carry over. After the last line there is nothing to join, so the value ends.
            if (i + 1 == cur.size()) {
                if (next >= lines.size()) {
                    return result;
                }
                cur = lines[next++];
                i = 0;
                continue;
            }
            char d = cur[i + 1];
            result += pending;
            pending.clear();
            switch (d) {
            case 'n':
                result.push_back('\n');
                break;
            case 't':
                result.push_back('\t');
                break;
            case 'b':
                if (!result.empty()) {
                    result.pop_back();
                }
                break;
            default:
                // Covers \" and \\, and keeps any other escaped character without its backslash.
                result.push_back(d);
            }
            i += 2;
            continue;
        }
        if (c == '"') {
            result += pending;
            pending.clear();
            // Quotes only switch the state and are not stored, so they may open in mid-value: `a"
            // ; "b` gives `a ; b`, with the semicolon kept.
            quoted = !quoted;
        } else if (!quoted && (c == '#' || c == ';')) {
            return result;
        } else if (c == ' ' || c == '\t') {
            if (quoted) {
                result += pending;
                pending.clear();
                result.push_back(c);
            } else if (!result.empty()) {
                pending.push_back(c);
            }
        } else {
            result += pending;
            pending.clear();
            result.push_back(c);
        }
        ++i;
    }
}

// Returns the settings in file order with repeated keys kept; the callers decide which one wins.
// Section and key names are lower-cased, since Git ignores their case.
std::vector<GitRefs::ConfigEntry> GitRefs::parseConfig(std::string_view text) {
    std::vector<ConfigEntry> out;
    std::vector<std::string_view> lines = detail::splitLines(text, true);
    std::optional<std::string> section;
    std::optional<std::string> subsection;

    // `next` is taken by reference: parseValue moves it past continuation lines and the main loop
    // goes on from there, so those lines are not read as settings of their own.
    auto setting = [&](std::string_view rest, std::size_t& next) {
        // Settings before the first header, or after a header without a closing bracket, belong to
        // no section and are dropped.
        if (!section) {
            return;
        }
        std::size_t k = 0;
        while (k < rest.size() && ((rest[k] >= 'a' && rest[k] <= 'z') || (rest[k] >= 'A' && rest[k] <= 'Z') ||
                                   (rest[k] >= '0' && rest[k] <= '9') || rest[k] == '-')) {
            ++k;
        }
        if (k == 0) {
            return;
        }
        std::string key = lowerAscii(rest.substr(0, k));
        std::size_t j = k;
        while (j < rest.size() && (rest[j] == ' ' || rest[j] == '\t')) {
            ++j;
        }
        // A key without an = sign is a switch turned on in Git's format, so `bare` alone gives the
        // value true.
        std::string value = "true";
        if (j < rest.size() && rest[j] == '=') {
            value = parseValue(rest.substr(j + 1), lines, next);
        }
        out.push_back(ConfigEntry{*section, subsection, std::move(key), std::move(value)});
    };

    std::size_t index = 0;
    while (index < lines.size()) {
        std::string_view line = lines[index];
        std::size_t next = index + 1;
        std::size_t b = 0;
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) {
            ++b;
        }
        std::string_view rest = line.substr(b);
        if (rest.empty() || rest.starts_with('#') || rest.starts_with(';')) {
            index = next;
            continue;
        }
        if (rest.starts_with('[')) {
            std::size_t close = rest.rfind(']');
            if (close == std::string_view::npos) {
                section.reset();
                subsection.reset();
                index = next;
                continue;
            }
            std::string_view header = rest.substr(1, close - 1);
            // A quoted subsection keeps its case, the older dotted form does not: `[remote
            // "Origin"]` gives remote and Origin, `[branch.Dev]` gives branch and dev.
            std::size_t quote = header.find('"');
            if (quote != std::string_view::npos) {
                section = lowerAscii(trimBlanks(header.substr(0, quote)));
                std::string sub;
                for (std::size_t i = quote + 1; i < header.size(); ++i) {
                    char c = header[i];
                    if (c == '\\') {
                        if (i + 1 < header.size()) {
                            sub.push_back(header[++i]);
                        } else {
                            sub.push_back(c);
                        }
                    } else if (c == '"') {
                        break;
                    } else {
                        sub.push_back(c);
                    }
                }
                subsection = std::move(sub);
            } else if (std::size_t dot = header.find('.'); dot != std::string_view::npos) {
                section = lowerAscii(header.substr(0, dot));
                subsection = lowerAscii(header.substr(dot + 1));
            } else {
                section = lowerAscii(trimBlanks(header));
                subsection.reset();
            }
            std::string_view after = rest.substr(close + 1);
            while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) {
                after.remove_prefix(1);
            }
            if (!after.empty() && !after.starts_with('#') && !after.starts_with(';')) {
                setting(after, next);
            }
            index = next;
            continue;
        }
        setting(rest, next);
        index = next;
    }
    return out;
}

// A later definition replaces an earlier one of the same name in place, and new names go to the
// end: base co, st with added co, br gives the new co, then st, br. An empty base thus removes
// duplicates from `added`.
std::vector<GitRefs::Named> GitRefs::mergeAliases(std::vector<Named> base, const std::vector<Named>& added) {
    for (const Named& n : added) {
        auto it = std::find_if(base.begin(), base.end(), [&](const Named& b) { return b.name == n.name; });
        if (it != base.end()) {
            *it = n;
        } else {
            base.push_back(n);
        }
    }
    return base;
}

std::vector<GitRefs::Named> GitRefs::aliases(const std::vector<ConfigEntry>& entries) {
    std::vector<Named> found;
    for (const ConfigEntry& e : entries) {
        if (e.section == "alias" && !e.subsection) {
            found.push_back(Named{e.key, e.value});
        }
    }
    return mergeAliases({}, found);
}

// Each path is stamped just before it is read, so a change during the read makes the stamp fail
// later instead of going unseen. HEAD comes from the worktree's own folder, everything else from
// the common one.
GitRefs::Snapshot GitRefs::buildSnapshot(const std::string& gitDirectory, const std::string& common,
                                         std::vector<FileStamp>& stamps) {
    Snapshot s;
    std::string head = joinPath(gitDirectory, "HEAD");
    stamps.emplace_back(head);
    std::string headLine = firstNonEmptyLine(readText(head, kSmallFile));
    // The prefix is 16 characters long. A detached HEAD holds an object id instead, which leaves
    // `current` empty, so no branch is marked as current.
    if (headLine.starts_with("ref: refs/heads/")) {
        s.current = std::string(trimBlanks(std::string_view(headLine).substr(16)));
    }

    // One budget serves the three walks in turn, so when refs are very many, local branches are
    // served first and tags last.
    int budget = kRefBudget;
    std::vector<LooseRef> heads, remotes, tags;
    walkRefs(joinPath(common, "refs/heads"), "", 0, stamps, heads, budget);
    walkRefs(joinPath(common, "refs/remotes"), "", 0, stamps, remotes, budget);
    walkRefs(joinPath(common, "refs/tags"), "", 0, stamps, tags, budget);

    std::string packedPath = joinPath(common, "packed-refs");
    stamps.emplace_back(packedPath);
    std::vector<std::string> packed;
    if (std::optional<std::string> text = readText(packedPath, kPackedRefs)) {
        packed = parsePackedRefs(*text);
    }
    s.localBranches = mergePacked(newestFirst(std::move(heads)), "refs/heads/", packed);
    s.tags = mergePacked(newestFirst(std::move(tags)), "refs/tags/", packed);
    for (const std::string& ref : mergePacked(newestFirst(std::move(remotes)), "refs/remotes/", packed)) {
        // The first slash ends the remote's name: origin/feature/x becomes the branch feature/x
        // with origin as its detail.
        std::size_t slash = ref.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        std::string branch = ref.substr(slash + 1);
        // A remote's HEAD only points to its default branch, so it is not offered as a branch
        // itself.
        if (branch.empty() || branch == "HEAD") {
            continue;
        }
        s.remoteBranches.push_back(Named{std::move(branch), ref.substr(0, slash)});
    }

    std::string configPath = joinPath(common, "config");
    stamps.emplace_back(configPath);
    std::vector<ConfigEntry> config;
    if (std::optional<std::string> text = readText(configPath, kConfigFile)) {
        config = parseConfig(*text);
    }
    s.aliases = aliases(config);
    for (const ConfigEntry& e : config) {
        if (e.section != "remote" || !e.subsection || e.subsection->empty()) {
            continue;
        }
        // Any key in a remote's section makes the remote known; its address is filled in when url
        // comes, even after other keys. With several urls the first one stays.
        auto it = std::find_if(s.remotes.begin(), s.remotes.end(), [&](const Named& r) { return r.name == *e.subsection; });
        if (it == s.remotes.end()) {
            s.remotes.push_back(Named{*e.subsection, e.key == "url" ? std::optional(displayURL(e.value)) : std::nullopt});
        } else if (!it->detail && e.key == "url") {
            it->detail = displayURL(e.value);
        }
    }

    std::string stashPath = joinPath(common, "logs/refs/stash");
    stamps.emplace_back(stashPath);
    if (std::optional<std::string> text = readText(stashPath, kConfigFile)) {
        s.stashes = parseStashLog(*text);
    }
    return s;
}

// Goes from cheap to costly: the watch answers from memory, the stamps with a stat for each path,
// a rebuild by reading the files. Two threads may rebuild at once; each returns its own result and
// the later store stays.
std::shared_ptr<const GitRefs::Snapshot> GitRefs::snapshot(const std::string& gitDirectory, const std::string& common) {
    std::optional<CachedSnapshot> cached;
    {
        std::lock_guard guard(repositoriesLock_);
        if (auto it = repositories_.find(gitDirectory); it != repositories_.end()) {
            cached = it->second;
        }
    }
    if (cached && stillFresh(changes_.get(), cached->fresh)) {
        return cached->value;
    }
    if (cached && FileStamp::unchanged(*cached->stamps)) {
        // Something watched was touched without a change: watch again, so memory may answer.
        if (Freshness fresh = watchRead(changes_.get(), *cached->stamps, platform::ChangeWatch::Scope::contents)) {
            std::lock_guard guard(repositoriesLock_);
            // Another thread may have stored a newer snapshot meanwhile; comparing the value's
            // address keeps this ticket from being attached to a snapshot it was not taken for.
            if (auto it = repositories_.find(gitDirectory); it != repositories_.end() && it->second.value == cached->value) {
                it->second.fresh = std::move(fresh);
            }
        }
        return cached->value;
    }
    auto stamps = std::make_shared<std::vector<FileStamp>>();
    auto value = std::make_shared<const Snapshot>(buildSnapshot(gitDirectory, common, *stamps));
    // A null ticket is stored all the same; the next call then falls back to the stamps.
    Freshness fresh = watchRead(changes_.get(), *stamps, platform::ChangeWatch::Scope::contents);
    std::lock_guard guard(repositoriesLock_);
    if (repositories_.size() >= kMaxRepositories) {
        // The cache is emptied whole, not entry by entry. A snapshot still in use survives through
        // its shared pointer.
        repositories_.clear();
    }
    repositories_[gitDirectory] = CachedSnapshot{std::move(stamps), value, std::move(fresh)};
    return value;
}

std::vector<GitRefs::Named> GitRefs::loadGlobalAliases() {
    std::optional<CachedAliases> cached;
    {
        std::lock_guard guard(globalAliasesLock_);
        cached = globalAliases_;
    }
    if (cached && stillFresh(changes_.get(), cached->fresh)) {
        return std::move(cached->value);
    }
    if (cached && FileStamp::unchanged(cached->stamps)) {
        if (Freshness fresh = watchRead(changes_.get(), cached->stamps, platform::ChangeWatch::Scope::contents)) {
            std::lock_guard guard(globalAliasesLock_);
            // The aliases are held by value, so equal stamps, not an address, show that the entry
            // is still the one checked.
            if (globalAliases_ && globalAliases_->stamps == cached->stamps) {
                globalAliases_->fresh = std::move(fresh);
            }
        }
        return std::move(cached->value);
    }
    std::string xdg = (xdgConfigHome_ && xdgConfigHome_->starts_with('/')) ? *xdgConfigHome_ : joinPath(home_, ".config");
    CachedAliases fresh;
    std::string xdgFile = joinPath(xdg, "git/config");
    std::string homeFile = joinPath(home_, ".gitconfig");
    fresh.stamps.emplace_back(xdgFile);
    fresh.stamps.emplace_back(homeFile);
    auto aliasesOf = [](const std::string& path) {
        std::optional<std::string> text = readText(path, kConfigFile);
        return text ? aliases(parseConfig(*text)) : std::vector<Named>{};
    };
    // The home file is merged last, so its alias wins over one of the same name in the XDG file,
    // as in Git.
    fresh.value = mergeAliases(mergeAliases({}, aliasesOf(xdgFile)), aliasesOf(homeFile));
    fresh.fresh = watchRead(changes_.get(), fresh.stamps, platform::ChangeWatch::Scope::contents);
    std::vector<Named> result = fresh.value;
    std::lock_guard guard(globalAliasesLock_);
    globalAliases_ = std::move(fresh);
    return result;
}

// A cached location carries a ticket but no stamps, so only the watch can confirm it. Without a
// watch, each call walks up the folders again and stores nothing.
std::optional<GitRefs::Repository> GitRefs::repositoryOf(const std::string& workingDirectory) {
    if (!changes_ || !workingDirectory.starts_with('/')) {
        return locateRepository(workingDirectory);
    }
    std::optional<CachedLocation> cached;
    {
        std::lock_guard guard(locationsLock_);
        if (auto it = locations_.find(workingDirectory); it != locations_.end()) {
            cached = it->second;
        }
    }
    if (cached && stillFresh(changes_.get(), cached->fresh)) {
        return cached->repository;
    }
    std::vector<FileStamp> stamps;
    std::optional<Repository> repository = locateRepository(workingDirectory, stamps);
    // Only whether each .git is a folder counts, not what git writes into it.
    if (Freshness fresh = watchRead(changes_.get(), stamps, platform::ChangeWatch::Scope::entry)) {
        std::lock_guard guard(locationsLock_);
        if (locations_.size() >= kMaxLocations) {
            locations_.clear();
        }
        // Being in no repository is an answer too, and is cached as an empty `repository`.
        locations_[workingDirectory] = CachedLocation{repository, std::move(fresh)};
    }
    return repository;
}

bool GitRefs::generates(NativeGenerator generator) {
    switch (generator) {
    case NativeGenerator::gitBranches:
    case NativeGenerator::gitAllBranches:
    case NativeGenerator::gitTags:
    case NativeGenerator::gitRemotes:
    case NativeGenerator::gitStashes:
    case NativeGenerator::gitAliases:
        return true;
    default:
        return false;
    }
}

std::vector<SuggestionInfo> GitRefs::suggestions(NativeGenerator generator, const std::string& workingDirectory) {
    if (!generates(generator)) {
        return {};
    }
    std::optional<Repository> repo = repositoryOf(workingDirectory);
    std::vector<Named> global;
    // Global aliases apply outside a repository as well, so they are loaded before the test for
    // one and listed without it.
    if (generator == NativeGenerator::gitAliases) {
        global = loadGlobalAliases();
    }
    if (!repo) {
        return listed(generator, nullptr, std::move(global));
    }
    std::shared_ptr<const Snapshot> s = snapshot(repo->gitDirectory, repo->commonDirectory);
    return listed(generator, s.get(), std::move(global));
}

// Answers from the caches alone. nullopt means not known, so `suggestions` has to be asked, which
// may fill the caches; an empty list is a real answer. The location, the global aliases if asked
// for, and the snapshot each need a ticket that still holds.
std::optional<std::vector<SuggestionInfo>> GitRefs::suggestionsInMemory(NativeGenerator generator,
                                                                       const std::string& workingDirectory) {
    if (!generates(generator)) {
        return std::vector<SuggestionInfo>{};
    }
    if (!changes_) {
        return std::nullopt;
    }
    std::optional<Repository> repo;
    // A relative folder never has a repository here, which is known without a cache entry: `repo`
    // stays empty and the code goes on.
    if (workingDirectory.starts_with('/')) {
        std::optional<CachedLocation> location;
        {
            std::lock_guard guard(locationsLock_);
            if (auto it = locations_.find(workingDirectory); it != locations_.end()) {
                location = it->second;
            }
        }
        if (!location || !stillFresh(changes_.get(), location->fresh)) {
            return std::nullopt;
        }
        repo = location->repository;
    }
    std::vector<Named> global;
    if (generator == NativeGenerator::gitAliases) {
        std::optional<CachedAliases> aliases;
        {
            std::lock_guard guard(globalAliasesLock_);
            aliases = globalAliases_;
        }
        if (!aliases || !stillFresh(changes_.get(), aliases->fresh)) {
            return std::nullopt;
        }
        global = std::move(aliases->value);
    }
    if (!repo) {
        return listed(generator, nullptr, std::move(global));
    }
    std::optional<CachedSnapshot> cached;
    {
        std::lock_guard guard(repositoriesLock_);
        if (auto it = repositories_.find(repo->gitDirectory); it != repositories_.end()) {
            cached = it->second;
        }
    }
    if (!cached || !stillFresh(changes_.get(), cached->fresh)) {
        return std::nullopt;
    }
    return listed(generator, cached->value.get(), std::move(global));
}

// Both entry points end here, so a list looks the same whether it came from disk or memory. A null
// snapshot means no repository, where only global aliases can be listed.
std::vector<SuggestionInfo> GitRefs::listed(NativeGenerator generator, const Snapshot* snapshot,
                                            std::vector<Named> global) {
    std::vector<SuggestionInfo> out;
    if (generator == NativeGenerator::gitAliases) {
        // Both branches give the loop a temporary vector of its own, so names can be moved out.
        // The repository's alias replaces a global one of the same name.
        for (Named& a : snapshot ? mergeAliases(std::move(global), snapshot->aliases) : std::move(global)) {
            out.push_back(suggestion(std::move(a.name), std::move(a.detail), 50, SuggestionKind::subcommand));
        }
        return out;
    }
    if (!snapshot) {
        return out;
    }
    // The snapshot is shared with the cache and other callers, so what follows copies from it.
    const Snapshot& s = *snapshot;
    switch (generator) {
    case NativeGenerator::gitBranches:
    case NativeGenerator::gitAllBranches: {
        out.reserve(s.localBranches.size() + s.remoteBranches.size());
        for (const std::string& b : s.localBranches) {
            out.push_back(suggestion(b, std::string(s.current && *s.current == b ? "Current branch" : "Branch"), 75));
        }
        if (generator == NativeGenerator::gitAllBranches) {
            std::unordered_set<std::string_view> listed(s.localBranches.begin(), s.localBranches.end());
            for (const Named& r : s.remoteBranches) {
                // insert fails for a name already offered: with local main, then main and dev from
                // origin and dev from fork, dev is added once, marked origin. The views point into
                // the snapshot, which outlives the set.
                if (listed.insert(std::string_view(r.name)).second) {
                    out.push_back(suggestion(r.name, "Remote branch · " + r.detail.value_or(""), 75));
                }
            }
        }
        break;
    }
    case NativeGenerator::gitTags:
        for (const std::string& t : s.tags) {
            out.push_back(suggestion(t, std::string("Tag"), 50));
        }
        break;
    case NativeGenerator::gitRemotes:
        for (const Named& r : s.remotes) {
            out.push_back(suggestion(r.name, r.detail.value_or("Remote"), 50));
        }
        break;
    case NativeGenerator::gitStashes:
        for (std::size_t i = 0; i < s.stashes.size(); ++i) {
            // The position serves as the stash number only because parseStashLog gives the newest
            // first, as Git counts them.
            out.push_back(suggestion("stash@{" + std::to_string(i) + "}", s.stashes[i], 50));
        }
        break;
    default:
        break;
    }
    return out;
}

} // namespace quillfen::completion
