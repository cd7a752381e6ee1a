/*
 * Finds a command's manual page on disk, has mandoc render it as HTML and turns that into a
 * completion spec through ManPageParser. spec and hasSpec take the same path: check the name, find
 * the page, check its size, look in the caches, and only then run mandoc. spec keeps whole results
 * in cache_, while hasSpec reads that cache first and keeps its own yes or no answers in counted_.
 * Each cache has its own lock, and an entry holds as long as the page's size and modification time
 * stay the same.
 */
#include "QuillfenCompletion/ManPages.hpp"

#include <array>
#include <climits>
#include <cstdlib>
#include <set>

#include "QuillfenCompletion/ManPageParser.hpp"
#include "platform/RegularFile.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/TextUtil.hpp"
#include "platform/Subprocess.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::completion {

namespace {

// Compared with the size of the file on disk, so for a ".gz" page it counts compressed bytes.
constexpr std::int64_t kMaxPageBytes = 1048576;
constexpr std::size_t kMaxNameBytes = 128;
// mandoc's HTML for a page within the size limit stays far below this; more means
// something is wrong with the page and its output is not used.
constexpr std::size_t kMaxHtmlBytes = 16 * 1024 * 1024;
// The order is the search order: a page in section 1 is preferred to one in 8 or 6.
constexpr std::array<const char*, 3> kSections = {"1", "8", "6"};
constexpr std::array<const char*, 2> kSuffixes = {"", ".gz"};

// Leads from "/usr/bin/ls" to "/usr", and from "/usr/share/man/man1/ls.1" to "/usr/share/man".
std::string dropTwoComponents(const std::string& path) {
    return detail::parentPath(detail::parentPath(path));
}

} // namespace

// The timeout is in seconds. Only a pointer to the runner is kept, so the runner must outlive this
// object.
ManPages::ManPages(std::vector<std::string> directories, std::string mandoc, double timeout,
                   const platform::ProcessRunner& runner)
    : directories_(std::move(directories)), mandoc_(std::move(mandoc)), timeout_(timeout), runner_(&runner) {}

const std::vector<std::string>& ManPages::defaultDirectories() {
    static const std::vector<std::string> dirs = {
        "/usr/share/man",
        "/usr/local/share/man",
        // Homebrew on Linux, then a prefix chosen as on a Mac.
        "/home/linuxbrew/.linuxbrew/share/man",
        "/opt/homebrew/share/man",
    };
    return dirs;
}

// The name becomes part of a file path in findPage, so a slash is refused and the first character
// must be a letter or digit, which also rules out "..". "g++" passes, "[" does not.
bool ManPages::isValidCommandName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) {
        return false;
    }
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!alnum(c) && c != '.' && c != '_' && c != '+' && c != '-') {
            return false;
        }
    }
    return true;
}

// Looks beside the executable first, then in the configured directories. All directories are tried
// for one name before the next name, so a page for the command itself beats one for its alias
// wherever it lies.
std::optional<std::string> ManPages::findPage(const std::string& command,
                                              const std::optional<std::string>& executable) const {
    std::vector<std::string> roots;
    if (executable && executable->starts_with('/')) {
        std::vector<std::string> paths = {*executable};
        char resolved[PATH_MAX];
        // An executable is often a symbolic link into another prefix, whose manual folder is then
        // searched too. If it cannot be resolved, only the path as given is used.
        if (::realpath(executable->c_str(), resolved)) {
            paths.emplace_back(resolved);
        }
        for (const std::string& p : paths) {
            std::string prefix = dropTwoComponents(p);
            roots.push_back(detail::joinPath(prefix, "share/man"));
            roots.push_back(detail::joinPath(prefix, "man"));
        }
    }
    roots.insert(roots.end(), directories_.begin(), directories_.end());
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& r : roots) {
        // Keeps the first occurrence, so the search order survives. insert copies the string,
        // which leaves r free to be moved afterwards.
        if (seen.insert(r).second) {
            unique.push_back(std::move(r));
        }
    }
    std::vector<std::string> names = {command};
    if (auto alias = SpecStore::aliases().find(command); alias != SpecStore::aliases().end()) {
        names.push_back(alias->second);
    }
    for (std::string& v : versionCandidates(command)) {
        names.push_back(std::move(v));
    }
    for (const std::string& name : names) {
        for (const std::string& root : unique) {
            for (const char* section : kSections) {
                for (const char* suffix : kSuffixes) {
                    // Builds paths such as "/usr/share/man/man1/ls.1.gz"; the plain file is tried
                    // before the compressed one.
                    std::string page =
                        root + "/man" + section + "/" + name + "." + section + suffix;
                    if (platform::RegularFile::attributes(page)) {
                        return page;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ManPages::runMandoc(const std::string& page) const {
    platform::SubprocessOptions options;
    options.argv = {mandoc_, "-T", "html", "-O", "fragment", page};
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=en_US.UTF-8"};
    // The manual root, because a page that consists of a ".so" request names its target relative
    // to it, as in "man1/other.1".
    options.workingDirectory = dropTwoComponents(page);
    options.deadline = std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ * 1000));
    options.stdoutLimit = kMaxHtmlBytes;
    options.stderrLimit = 0;
    platform::SubprocessResult result;
    try {
        result = runner_->run(options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A non-zero exit code is accepted as long as there is one and the output is whole. Truncated
    // output is dropped, since it would give only part of the options.
    if (result.timedOut || !result.exitCode || result.stdoutTruncated || result.stdoutData.empty()) {
        return std::nullopt;
    }
    return platform::repairUtf8(result.stdoutData);
}

// A page without any recognised option gives nullopt, not a spec that merely takes files.
std::optional<Subcommand> ManPages::buildSpec(const std::string& command, std::string_view html) {
    std::vector<Option> options = ManPageParser::options(ManPageParser::entries(html));
    if (options.empty()) {
        return std::nullopt;
    }
    Subcommand spec;
    spec.info.names = {command};
    spec.options = std::move(options);
    spec.args.push_back(ManPageParser::fileArguments());
    return spec;
}

std::optional<Subcommand> ManPages::spec(const std::string& command, const std::optional<std::string>& executable) {
    if (!isValidCommandName(command)) {
        return std::nullopt;
    }
    std::optional<std::string> page = findPage(command, executable);
    if (!page) {
        return std::nullopt;
    }
    std::optional<platform::RegularFile::Attributes> attributes = platform::RegularFile::attributes(*page);
    if (!attributes || attributes->size > kMaxPageBytes) {
        return std::nullopt;
    }
    {
        // The lock is released before mandoc runs, so a slow page does not hold up other lookups.
        // Two threads may then render the same page, and the later one overwrites the entry.
        std::lock_guard guard(cacheLock_);
        auto it = cache_.find(*page);
        if (it != cache_.end() && it->second.size == attributes->size && it->second.modified == attributes->modified) {
            return it->second.spec;
        }
    }
    std::optional<Subcommand> spec;
    if (std::optional<std::string> html = runMandoc(*page)) {
        spec = buildSpec(command, *html);
    }
    std::lock_guard guard(cacheLock_);
    // An empty result is stored as well, so a page that gave no spec is not rendered again until
    // the file changes.
    cache_[*page] = Entry{attributes->size, attributes->modified, spec};
    return spec;
}

// Answers whether spec would find anything, but keeps only the yes or no. A later call to spec
// still has to render the page.
bool ManPages::hasSpec(const std::string& command, const std::optional<std::string>& executable) {
    if (!isValidCommandName(command)) {
        return false;
    }
    std::optional<std::string> page = findPage(command, executable);
    if (!page) {
        return false;
    }
    std::optional<platform::RegularFile::Attributes> attributes = platform::RegularFile::attributes(*page);
    if (!attributes || attributes->size > kMaxPageBytes) {
        return false;
    }
    {
        // A result already held by spec settles the question without mandoc. This lock is released
        // before countedLock_ is taken, so the two are not held together.
        std::lock_guard guard(cacheLock_);
        auto it = cache_.find(*page);
        if (it != cache_.end() && it->second.size == attributes->size && it->second.modified == attributes->modified) {
            return it->second.spec.has_value();
        }
    }
    {
        std::lock_guard guard(countedLock_);
        auto it = counted_.find(*page);
        if (it != counted_.end() && it->second.size == attributes->size && it->second.modified == attributes->modified) {
            return it->second.list;
        }
    }
    bool list = false;
    if (std::optional<std::string> html = runMandoc(*page)) {
        list = buildSpec(command, *html).has_value();
    }
    std::lock_guard guard(countedLock_);
    counted_[*page] = Counted{attributes->size, attributes->modified, list};
    return list;
}

} // namespace quillfen::completion
