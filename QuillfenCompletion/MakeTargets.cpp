/*
 * Lists the targets of a folder's makefile as suggestions by scanning its text.
 * MakeTargets::targets finds the makefile and returns the cached list while the stamps of the
 * files read are unchanged; otherwise parseFile and parse walk the logical lines, following
 * includes one level deep, and parseRuleLine adds targets. One ParseState is shared by the
 * makefile and its includes, so duplicates and the include budget are tracked across them. The
 * stamps gathered on the way are stored with the result.
 */
#include "QuillfenCompletion/MakeTargets.hpp"

#include <array>

#include "platform/RegularFile.hpp"
#include "QuillfenCompletion/TextUtil.hpp"
#include "platform/Strings.hpp"

namespace quillfen::completion {

using detail::trimBlanks;

namespace {

constexpr std::int64_t kMakefileLimit = 1048576;
constexpr int kMaxIncludes = 16;
constexpr std::size_t kMaxMakefiles = 64;
// Matched against lowercased text, so entries here must be lowercase.
constexpr std::array<std::string_view, 4> kDangerMarkers = {"[prod]", "[production]", "[danger]", "[caution]"};
// Tried in this order, which is the one GNU make uses; the first match wins.
constexpr std::array<std::string_view, 3> kMakefileNames = {"GNUmakefile", "makefile", "Makefile"};

struct ParseState {
    std::string workingDirectory;
    std::vector<SuggestionInfo> targets;
    // Target name to its index in targets; an index stays valid when the vector grows.
    std::map<std::string, std::size_t> seen;
    int includes = 0;
};

void parseRuleLine(std::string_view line, const std::optional<std::string>& group,
                   const std::vector<std::string>& comments, ParseState& state) {
    std::string_view head = line;
    std::optional<std::string> inlineDescription;
    if (std::size_t hh = line.find("##"); hh != std::string_view::npos) {
        head = line.substr(0, hh);
        inlineDescription = std::string(trimBlanks(line.substr(hh + 2)));
    } else if (std::size_t h = line.find('#'); h != std::string_view::npos) {
        head = line.substr(0, h);
    }
    std::size_t colon = MakeTargets::ruleColon(head);
    if (colon == std::string_view::npos) {
        return;
    }
    std::string_view targetPart = head.substr(0, colon);
    if (targetPart.find('=') != std::string_view::npos) {
        return;
    }
    std::string_view rest = head.substr(colon + 1);
    // The first colon is already cut off, so these three forms stand for the assignments ":=",
    // "::=" and ":::=".
    if (rest.starts_with("=") || rest.starts_with(":=") || rest.starts_with("::=")) {
        return;
    }
    if (rest.starts_with(":")) {
        rest.remove_prefix(1);
    }
    std::string_view prerequisites;
    {
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t semi = rest.find(';', start);
            std::string_view piece = rest.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
            if (!piece.empty()) {
                prerequisites = piece;
                break;
            }
            if (semi == std::string_view::npos) {
                break;
            }
            start = semi + 1;
        }
    }
    // "debug: CFLAGS = -g" sets a variable for one target and is not listed. In "run: dep; X=1
    // ./run" just " dep" is tested, so the equals sign in the recipe does no harm.
    if (prerequisites.find('=') != std::string_view::npos) {
        return;
    }

    std::optional<std::string> own;
    // Text after "##" on the rule line wins over comment lines above it; an empty "##" falls back
    // to them.
    if (inlineDescription && !inlineDescription->empty()) {
        own = *inlineDescription;
    } else if (!comments.empty()) {
        own = platform::joined(comments, " ");
    }
    bool dangerous = false;
    if (own) {
        std::string lowered = detail::lowerAscii(*own);
        // The marker is matched in the lowercased copy but cut from the original, which keeps its
        // case: "[PROD] Push build" becomes a dangerous target described as "Push build". A marker
        // alone still sets the flag and leaves no text.
        for (std::string_view marker : kDangerMarkers) {
            if (std::string_view(lowered).starts_with(marker)) {
                dangerous = true;
                std::string trimmed(trimBlanks(std::string_view(*own).substr(marker.size())));
                own = trimmed.empty() ? std::nullopt : std::optional(trimmed);
                break;
            }
        }
    }
    std::optional<std::string> description;
    if (group && own) {
        description = *group + " · " + *own;
    } else if (group) {
        description = group;
    } else {
        description = own;
    }

    for (std::string_view word : detail::splitOn(targetPart, " \t")) {
        // In a grouped rule such as "a b &: c" the ampersand belongs to the separator. Standing
        // alone it becomes an empty word, which the next test drops.
        if (word.ends_with('&')) {
            word.remove_suffix(1);
        }
        if (word.empty() || word.starts_with('.') || word.find('%') != std::string_view::npos ||
            word.find('$') != std::string_view::npos) {
            continue;
        }
        bool control = false;
        for (char c : word) {
            // The cast keeps UTF-8 bytes above 127; as negative chars they would count as below
            // 32.
            auto u = static_cast<unsigned char>(c);
            control = control || u < 32 || u == 127;
        }
        if (control) {
            continue;
        }
        SuggestionInfo info;
        info.names.emplace_back(word);
        info.description = description;
        info.priority = 80;
        info.isDangerous = dangerous;
        info.type = SuggestionKind::script;
        // The first mention fixes a target's place in the list. A later one replaces it, danger
        // flag included, only when it brings a description the first lacked.
        auto it = state.seen.find(info.names[0]);
        if (it == state.seen.end()) {
            state.seen.emplace(info.names[0], state.targets.size());
            state.targets.push_back(std::move(info));
        } else if (!state.targets[it->second].description && info.description) {
            state.targets[it->second] = std::move(info);
        }
    }
}

void parseFile(const std::string& path, bool isTopLevel, std::vector<FileStamp>& stamps, ParseState& state);

void parse(std::string_view text, bool isTopLevel, std::vector<FileStamp>& stamps, ParseState& state) {
    bool inDefine = false;
    std::optional<std::string> group;
    std::vector<std::string> comments;
    for (const std::string& line : MakeTargets::logicalLines(text)) {
        std::string_view trimmed = trimBlanks(line);
        if (inDefine) {
            if (trimmed.starts_with("endef")) {
                inDefine = false;
            }
            continue;
        }
        // Tests the untrimmed line, since trimming would hide the tab that marks a recipe.
        if (line.starts_with('\t')) {
            continue;
        }
        if (trimmed.empty()) {
            comments.clear();
            continue;
        }
        // Must precede the plain comment test, which would match it too. The group holds for later
        // rules of the same file until another heading; an empty heading ends it.
        if (trimmed.starts_with("##@")) {
            std::string_view heading = trimBlanks(trimmed.substr(3));
            group = heading.empty() ? std::nullopt : std::optional<std::string>(heading);
            comments.clear();
            continue;
        }
        if (trimmed.starts_with('#')) {
            std::string_view c = trimmed;
            while (c.starts_with('#')) {
                c.remove_prefix(1);
            }
            c = trimBlanks(c);
            if (!c.empty()) {
                comments.emplace_back(c);
            }
            continue;
        }
        std::vector<std::string_view> ws = detail::splitOn(trimmed, " \t");
        std::string_view first = ws.front();
        if (first == "define") {
            inDefine = true;
        } else if (first == "include" || first == "-include" || first == "sinclude") {
            // Includes inside an included file are not followed, which also rules out endless
            // cycles. Paths needing expansion are skipped, and the budget of 16 is spent even on
            // files that cannot be read.
            if (isTopLevel) {
                for (std::size_t i = 1; i < ws.size(); ++i) {
                    std::string_view w = ws[i];
                    if (w.starts_with('/') || w.starts_with('~') || w.find_first_of("$*?[") != std::string_view::npos) {
                        continue;
                    }
                    if (state.includes >= kMaxIncludes) {
                        break;
                    }
                    ++state.includes;
                    parseFile(detail::joinPath(state.workingDirectory, w), false, stamps, state);
                }
            }
        } else if (first == "export" || first == "unexport" || first == "override" || first == "undefine" ||
                   first == "vpath" || first == "ifeq" || first == "ifneq" || first == "ifdef" || first == "ifndef" ||
                   first == "else" || first == "endif") {
            // Conditionals are not evaluated: every branch is read.
        } else {
            parseRuleLine(trimmed, group, comments, state);
        }
        // Comments describe just the line right below them, so any other line reaching this point
        // uses them up.
        comments.clear();
    }
}

void parseFile(const std::string& path, bool isTopLevel, std::vector<FileStamp>& stamps, ParseState& state) {
    // Stamped before the read, so that a change made during it is not mistaken for the state that
    // was read. A file that yields no text is stamped as well.
    stamps.emplace_back(path);
    std::optional<std::string> text = readText(path, kMakefileLimit);
    if (!text) {
        return;
    }
    parse(*text, isTopLevel, stamps, state);
}

} // namespace

// Joins continued lines with one space in place of the backslash and the next line's indent. The
// first line's own leading tab survives, so a continued recipe is still recognised as one.
std::vector<std::string> MakeTargets::logicalLines(std::string_view text) {
    std::vector<std::string> out;
    std::optional<std::string> held;
    for (std::string_view physical : detail::splitLines(text, true)) {
        std::string line;
        if (held) {
            std::string_view cont = physical;
            while (!cont.empty() && (cont.front() == ' ' || cont.front() == '\t')) {
                cont.remove_prefix(1);
            }
            line = *held + " " + std::string(cont);
            held.reset();
        } else {
            line = std::string(physical);
        }
        std::size_t backslashes = 0;
        while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        // Backslashes pair up as escapes, so only an odd count continues the line: one or three
        // do, two do not.
        if (backslashes % 2 == 1) {
            line.pop_back();
            held = std::move(line);
        } else {
            out.push_back(std::move(line));
        }
    }
    if (held) {
        out.push_back(std::move(*held));
    }
    return out;
}

// Finds the first colon outside a variable reference: in "$(a:b): c" the colon at 3 is passed over
// and 6 is returned. Parentheses without a "$" before them count only inside an open reference.
std::size_t MakeTargets::ruleColon(std::string_view head) {
    int depth = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '(' || c == '{') {
            if (depth > 0 || (i > 0 && head[i - 1] == '$')) {
                ++depth;
            }
        } else if ((c == ')' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ':' && depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string> MakeTargets::findMakefile(const std::string& workingDirectory) {
    if (!workingDirectory.starts_with('/')) {
        return std::nullopt;
    }
    for (std::string_view name : kMakefileNames) {
        std::string path = detail::joinPath(workingDirectory, name);
        if (platform::RegularFile::attributes(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<SuggestionInfo> MakeTargets::targets(const std::string& workingDirectory) {
    // Looked up on every call, before the cache, so a newly added makefile of higher precedence
    // takes over at once.
    std::optional<std::string> makefile = findMakefile(workingDirectory);
    if (!makefile) {
        return {};
    }
    // Copied out so that the lock is not held while stamps are checked or files are read. Two
    // threads may then parse the same makefile, and the later store wins.
    std::optional<Cached> cached;
    {
        std::lock_guard guard(lock_);
        if (auto it = cache_.find(*makefile); it != cache_.end()) {
            cached = it->second;
        }
    }
    if (cached && FileStamp::unchanged(cached->stamps)) {
        return std::move(cached->targets);
    }
    Cached fresh;
    ParseState state;
    state.workingDirectory = workingDirectory;
    parseFile(*makefile, true, fresh.stamps, state);
    fresh.targets = std::move(state.targets);
    std::vector<SuggestionInfo> result = fresh.targets;
    std::lock_guard guard(lock_);
    // A full cache is emptied as a whole; dropped makefiles are simply parsed again when next
    // asked for.
    if (cache_.size() >= kMaxMakefiles) {
        cache_.clear();
    }
    cache_[*makefile] = std::move(fresh);
    return result;
}

} // namespace quillfen::completion
