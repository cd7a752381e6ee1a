/*
 * Collects host names from the ssh config, its includes and known_hosts, and offers them with any
 * typed user part put in front. hosts() answers from the cache while the change watch reports it
 * fresh, then falls back to comparing file stamps, and rebuilds only when both fail. A rebuild
 * stamps each path it consults, and those stamps decide later whether the result still holds.
 * suggestionsInMemory stops after the first test. lock_ guards cache_ alone and is not held while
 * files are read.
 */
#include "QuillfenCompletion/SSHHosts.hpp"

#include <glob.h>
#include <set>

#include "QuillfenCompletion/TextUtil.hpp"
#include "platform/Strings.hpp"

namespace quillfen::completion {

namespace {

constexpr std::int64_t kFileLimit = 1048576;
constexpr int kMaxDepth = 8;
constexpr int kMaxFiles = 64;
constexpr std::size_t kMaxGlobMatches = 64;

// Lines split at every newline character ssh's reader and the platform treat as one,
// empty lines dropped.
std::vector<std::string_view> hostLines(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::string_view line : platform::splitAtLineBreaks(text)) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

SuggestionInfo host(const std::string& name, const char* description, double priority) {
    SuggestionInfo info;
    info.names.push_back(name);
    info.description = description;
    info.priority = priority;
    return info;
}

} // namespace

// Working state of one rebuild. The visited count is shared by the whole include tree, and
// configHosts may hold duplicates, which hosts() removes. home is a reference, so the object must
// not outlive the string it was given.
struct SSHHosts::Build {
    const std::string& home;
    std::vector<FileStamp> stamps;
    int visited = 0;
    std::vector<std::string> configHosts;

    std::vector<std::string> includePaths(const std::string& argument) {
        std::string path;
        if (argument.starts_with("~/")) {
            path = detail::joinPath(home, argument.substr(2));
        } else if (argument.starts_with('/')) {
            path = argument;
        } else {
            path = detail::joinPath(detail::joinPath(home, ".ssh"), argument);
        }
        if (path.find_first_of("*?[") == std::string::npos) {
            return {path};
        }
        // A new file matching the pattern changes the folder's stamp.
        stamps.emplace_back(detail::parentPath(path));
        std::vector<std::string> out;
        glob_t matches{};
        // A pattern that matches nothing makes glob return an error, so the list stays empty.
        // Matches come sorted, and the cap keeps the first 64.
        if (::glob(path.c_str(), 0, nullptr, &matches) == 0) {
            for (std::size_t i = 0; i < matches.gl_pathc && i < kMaxGlobMatches; ++i) {
                out.emplace_back(matches.gl_pathv[i]);
            }
        }
        ::globfree(&matches);
        return out;
    }

    // The stamp is added before the read and stays when the read fails, so a config that appears
    // later is noticed.
    void readConfig(const std::string& path, int depth) {
        stamps.emplace_back(path);
        ++visited;
        std::optional<std::string> text = readText(path, kFileLimit);
        if (!text) {
            return;
        }
        for (std::string_view line : hostLines(*text)) {
            std::optional<Line> parsed = parseLine(line);
            if (!parsed) {
                continue;
            }
            if (parsed->keyword == "host") {
                for (const std::string& a : parsed->arguments) {
                    // Patterns such as "*.example" and negations such as "!name" are not hosts one
                    // can connect to, and isHostName rejects them.
                    if (isHostName(a)) {
                        configHosts.push_back(a);
                    }
                }
            } else if (parsed->keyword == "include" && depth < kMaxDepth) {
                for (const std::string& a : parsed->arguments) {
                    for (const std::string& p : includePaths(a)) {
                        // After 64 files the reading of the current one stops at this include;
                        // hosts found so far are kept.
                        if (visited > kMaxFiles - 1) {
                            return;
                        }
                        readConfig(p, depth + 1);
                    }
                }
            }
        }
    }
};

SSHHosts::SSHHosts(std::string home, std::shared_ptr<platform::ChangeWatch> changes)
    : home_(std::move(home)), changes_(std::move(changes)) {}

// "bob@al" gives "bob@", and so does "--host=bob@al", because only the part after the equals sign
// counts in an option. The last @ is used, so a user name may contain one itself.
std::string SSHHosts::userPrefix(std::string_view word) {
    std::string_view text = word;
    if (word.starts_with('-')) {
        std::size_t eq = word.find('=');
        if (eq != std::string_view::npos) {
            text = word.substr(eq + 1);
        }
    }
    std::size_t at = text.rfind('@');
    return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at + 1));
}

// A leading dash would make the name look like an option. Bytes are compared unsigned, so those
// above 127 pass, while spaces and control characters fail. The colon and brackets rule out IPv6
// addresses and the "[host]:port" form.
bool SSHHosts::isHostName(std::string_view name) {
    if (name.empty() || name.starts_with('-')) {
        return false;
    }
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 33 || u == 127 || std::string_view("*?!,[]:").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Splits a line into a lower-cased keyword and its arguments, with blanks, one equals sign or both
// between them. The line Host "a b" c # x gives the keyword host with the arguments "a b" and "c".
// Blank lines and comment lines give nullopt.
std::optional<SSHHosts::Line> SSHHosts::parseLine(std::string_view line) {
    std::size_t i = 0;
    auto blank = [&](std::size_t k) { return k < line.size() && (line[k] == ' ' || line[k] == '\t'); };
    while (blank(i)) {
        ++i;
    }
    if (i >= line.size() || line[i] == '#') {
        return std::nullopt;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=') {
        ++i;
    }
    Line out;
    out.keyword = detail::lowerAscii(line.substr(start, i - start));
    while (blank(i)) {
        ++i;
    }
    if (i < line.size() && line[i] == '=') {
        ++i;
        while (blank(i)) {
            ++i;
        }
    }
    std::string current;
    bool quoted = false;
    bool hadQuote = false;
    auto finish = [&] {
        // hadQuote lets "" count as an empty argument, while a run of blanks adds none.
        if (!current.empty() || hadQuote) {
            out.arguments.push_back(current);
        }
        current.clear();
        hadQuote = false;
    };
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            hadQuote = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // A # starts a comment only where an argument would begin, so "a#b" stays whole.
            finish();
        } else if (!quoted && c == '#' && current.empty() && !hadQuote) {
            break;
        } else {
            current.push_back(c);
        }
    }
    // Stores the last argument, which has no blank after it; an unclosed quote runs to the end of
    // the line.
    finish();
    return out;
}

// The names are the comma-separated first field: "alpha,beta ssh-rsa KEY" gives alpha and beta,
// each once and in file order.
std::vector<std::string> SSHHosts::knownHosts(std::string_view text) {
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (std::string_view line : hostLines(text)) {
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        std::string_view rest = line.substr(i);
        // Lines starting with @ carry a marker before the names, and those starting with | hold
        // hashed names that cannot be turned back into text.
        if (rest.empty() || rest.starts_with('#') || rest.starts_with('@') || rest.starts_with('|')) {
            continue;
        }
        std::size_t end = rest.find_first_of(" \t");
        std::string_view field = rest.substr(0, end);
        std::size_t s = 0;
        // s may equal the field's size after a trailing comma; the entry is then empty and the
        // loop ends.
        while (s <= field.size()) {
            std::size_t comma = field.find(',', s);
            std::string_view entry = field.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s);
            if (!entry.empty() && isHostName(entry) && taken.emplace(entry).second) {
                out.emplace_back(entry);
            }
            if (comma == std::string_view::npos) {
                break;
            }
            s = comma + 1;
        }
    }
    return out;
}

std::vector<SuggestionInfo> SSHHosts::hosts() {
    std::optional<Cached> cached;
    {
        std::lock_guard guard(lock_);
        // Works on a copy, so the lock is free during the checks and file reads below.
        cached = cache_;
    }
    if (cached && stillFresh(changes_.get(), cached->fresh)) {
        return std::move(cached->hosts);
    }
    if (cached && FileStamp::unchanged(cached->stamps)) {
        // Something watched was touched without a change: watch again, so memory may answer.
        if (Freshness fresh = watchRead(changes_.get(), cached->stamps, platform::ChangeWatch::Scope::contents)) {
            std::lock_guard guard(lock_);
            // Another thread may have stored a newer result meanwhile; the new watch belongs only
            // to the stamps it was made for.
            if (cache_ && cache_->stamps == cached->stamps) {
                cache_->fresh = std::move(fresh);
            }
        }
        return std::move(cached->hosts);
    }
    Build build{home_, {}, 0, {}};
    std::string sshFolder = detail::joinPath(home_, ".ssh");
    build.readConfig(detail::joinPath(sshFolder, "config"), 0);
    std::string knownPath = detail::joinPath(sshFolder, "known_hosts");
    build.stamps.emplace_back(knownPath);
    std::vector<std::string> known;
    if (std::optional<std::string> text = readText(knownPath, kFileLimit)) {
        known = knownHosts(*text);
    }
    Cached fresh;
    fresh.stamps = std::move(build.stamps);
    std::set<std::string> used;
    // Config hosts go first, so a name that is also in known_hosts appears once, with priority 90.
    for (const std::string& h : build.configHosts) {
        if (used.insert(h).second) {
            fresh.hosts.push_back(host(h, "Host in ssh config", 90));
        }
    }
    for (const std::string& h : known) {
        if (used.insert(h).second) {
            fresh.hosts.push_back(host(h, "Known host", 50));
        }
    }
    fresh.fresh = watchRead(changes_.get(), fresh.stamps, platform::ChangeWatch::Scope::contents);
    // Copied before the move below empties fresh.
    std::vector<SuggestionInfo> result = fresh.hosts;
    std::lock_guard guard(lock_);
    cache_ = std::move(fresh);
    return result;
}

std::vector<SuggestionInfo> SSHHosts::suggestions(std::string_view word) { return prefixed(hosts(), word); }

// nullopt means the cache cannot vouch for an answer, while an empty list means no hosts were
// found. Stamps are not compared here, so after a watched change it stays nullopt until hosts()
// has run again.
std::optional<std::vector<SuggestionInfo>> SSHHosts::suggestionsInMemory(std::string_view word) {
    std::optional<Cached> cached;
    {
        std::lock_guard guard(lock_);
        cached = cache_;
    }
    if (!cached || !stillFresh(changes_.get(), cached->fresh)) {
        return std::nullopt;
    }
    return prefixed(std::move(cached->hosts), word);
}

// The list is taken by value, so the cached names stay bare. For the word "bob@al" the name
// "alpha" becomes "bob@alpha", which begins with what was typed.
std::vector<SuggestionInfo> SSHHosts::prefixed(std::vector<SuggestionInfo> list, std::string_view word) {
    std::string prefix = userPrefix(word);
    if (!prefix.empty()) {
        for (SuggestionInfo& s : list) {
            for (std::string& n : s.names) {
                n = prefix + n;
            }
        }
    }
    return list;
}

} // namespace quillfen::completion
