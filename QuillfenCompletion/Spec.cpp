/*
 * Converts completion specs between JSON and Subcommand trees. parseSpec parses the text and hands
 * it to readSpec, which starts the nesting count and lets readSubcommand recurse, with the other
 * readers filling in options, arguments and suggestions. Reading is lenient: a value of the wrong
 * type generally counts as absent and a bad list element is skipped, but nesting too deep rejects
 * the whole spec. The toJson overloads go the other way and write only what is set, in the
 * shortest spelling the readers accept.
 */
#include "QuillfenCompletion/Spec.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace quillfen::completion {

using nlohmann::json;

namespace {

// These tables translate in both directions by position: an entry's index is the numeric enum
// value. Their order must match the enum declarations, so a new enum value needs its name inserted
// at the same place here.
constexpr std::array<std::string_view, 10> kKindNames = {"subcommand", "option", "arg",    "special", "shortcut",
                                                          "mixin",      "file",   "folder", "auto",    "script"};
constexpr std::array<std::string_view, 3> kFilterNames = {"fuzzy", "prefix", "default"};
constexpr std::array<std::string_view, 13> kGeneratorNames = {
    "packageScripts", "shell",     "gitBranches",      "gitAllBranches",      "gitTags",      "gitRemotes", "gitStashes",
    "gitAliases",     "sshHosts",  "dockerContainers", "dockerAllContainers", "dockerImages", "makeTargets"};
constexpr std::array<std::string_view, 4> kTemplateNames = {"filepaths", "folders", "history", "help"};

template <typename E, std::size_t N>
std::optional<E> caseFrom(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) {
            // The index found becomes the value: "folders" in kTemplateNames gives the Template
            // with value 1. Matching is exact and case-sensitive.
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// The pointer leads into the parsed document and is good only while that document lives unchanged.
// A key holding JSON null still gives a pointer, so callers test the type themselves.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringAt(const json& object, const char* key) {
    const json* v = member(object, key);
    if (v && v->is_string()) {
        return v->get<std::string>();
    }
    return std::nullopt;
}

bool boolAt(const json& object, const char* key, bool fallback) {
    // Nothing is coerced: 1 or "true" gives the fallback.
    const json* v = member(object, key);
    if (v && v->is_boolean()) {
        return v->get<bool>();
    }
    return fallback;
}

// A list that may be written as one element or an array; unreadable array elements
// are skipped, anything else gives the empty list.
template <typename T, typename Read>
std::vector<T> oneOrMany(const json* value, Read read) {
    std::vector<T> out;
    if (!value) {
        return out;
    }
    // The single form is tried first, so "-v" gives one element, while ["-v", 3, "-q"] fails here
    // and gives two through the loop below.
    if (std::optional<T> one = read(*value)) {
        out.push_back(std::move(*one));
        return out;
    }
    if (value->is_array()) {
        for (const json& element : *value) {
            if (std::optional<T> item = read(element)) {
                out.push_back(std::move(*item));
            }
        }
    }
    return out;
}

std::optional<std::string> readString(const json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
auto enumReader(const std::array<std::string_view, N>& names) {
    // The reader keeps a reference to the table, so the table must outlive it; the constants above
    // do.
    return [&names](const json& v) -> std::optional<E> {
        if (!v.is_string()) {
            return std::nullopt;
        }
        return caseFrom<E>(names, v.get_ref<const std::string&>());
    };
}

template <typename E, std::size_t N>
std::optional<E> enumAt(const json& object, const char* key, const std::array<std::string_view, N>& names) {
    const json* v = member(object, key);
    if (!v) {
        return std::nullopt;
    }
    return enumReader<E>(names)(*v);
}

SuggestionInfo readInfoKeys(const json& object) {
    SuggestionInfo info;
    info.names = oneOrMany<std::string>(member(object, "name"), readString);
    info.displayName = stringAt(object, "displayName");
    info.description = stringAt(object, "description");
    info.insertValue = stringAt(object, "insertValue");
    // Out-of-range numbers are pulled in, so 250 becomes 100 and -3 becomes 0. A value that is not
    // a number leaves the struct's own default.
    if (const json* p = member(object, "priority"); p && p->is_number()) {
        info.priority = std::clamp(p->get<double>(), 0.0, 100.0);
    }
    info.hidden = boolAt(object, "hidden", false);
    // Any value other than false marks the item deprecated: specs put reasons there.
    if (const json* d = member(object, "deprecated")) {
        info.deprecated = d->is_boolean() ? d->get<bool>() : true;
    }
    info.isDangerous = boolAt(object, "isDangerous", false);
    info.type = enumAt<SuggestionKind>(object, "type", kKindNames);
    return info;
}

std::optional<PathFilter> readPathFilter(const json& v) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    PathFilter filter;
    // Set even when both lists turn out empty, so "paths": {} admits every file instead of folders
    // only.
    filter.files = true;
    filter.extensions = oneOrMany<std::string>(member(v, "extensions"), readString);
    filter.names = oneOrMany<std::string>(member(v, "names"), readString);
    return filter;
}

std::optional<ParserDirectives> readDirectives(const json& v) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    ParserDirectives d;
    d.flagsArePosixNoncompliant = boolAt(v, "flagsArePosixNoncompliant", false);
    d.optionsMustPrecedeArguments = boolAt(v, "optionsMustPrecedeArguments", false);
    d.optionArgSeparators = oneOrMany<std::string>(member(v, "optionArgSeparators"), readString);
    return d;
}

// One entry of "generators" as read. Arg has no matching type, so readArg spreads the three parts
// over its paths and generators.
struct ExportedGenerator {
    std::vector<Template> templates;
    std::optional<PathFilter> paths;
    std::optional<NativeGenerator> native;
};

std::optional<ExportedGenerator> readGenerator(const json& v) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    ExportedGenerator g;
    g.templates = oneOrMany<Template>(member(v, "template"), enumReader<Template>(kTemplateNames));
    if (const json* p = member(v, "paths")) {
        g.paths = readPathFilter(*p);
    }
    // An unknown native name leaves this empty without discarding the entry's templates and paths.
    g.native = enumAt<NativeGenerator>(v, "native", kGeneratorNames);
    return g;
}

// Gives the union of two filters. A folders-only filter yields to the other one, two restricted
// filters pool their lists (js and ts accept both), and a restricted one joined with an
// unrestricted one accepts all files.
PathFilter combine(const PathFilter& a, const PathFilter& b) {
    if (!a.files) {
        return b;
    }
    if (!b.files) {
        return a;
    }
    if (a.isRestricted() && b.isRestricted()) {
        PathFilter out = a;
        out.extensions.insert(out.extensions.end(), b.extensions.begin(), b.extensions.end());
        out.names.insert(out.names.end(), b.names.begin(), b.names.end());
        return out;
    }
    return PathFilter::allFiles();
}

// One spec's reading: how deep the subcommand being read is nested, and whether any
// went past the limit, which makes the whole spec unreadable.
struct Nesting {
    // 0 while the root is read, 1 for its direct subcommands.
    std::size_t depth = 0;
    // Once set it stays set for the rest of the reading.
    bool exceeded = false;
};

// Maps the JSON forms to a limit: 3 allows up to three uses, true any number. A missing key,
// false, zero, negative numbers and other types all mean once.
Option::Repeatable readRepeatable(const json* v) {
    if (!v) {
        return Option::Once{};
    }
    if (v->is_number_integer()) {
        // The JSON library stores parsed non-negative integers as unsigned, so ordinary counts
        // take this branch. The upper bound keeps the cast to a signed value from overflowing.
        if (v->is_number_unsigned()) {
            auto n = v->get<std::uint64_t>();
            if (n > 0 && n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Option::UpTo{static_cast<std::int64_t>(n)};
            }
            return Option::Once{};
        }
        auto n = v->get<std::int64_t>();
        return n > 0 ? Option::Repeatable{Option::UpTo{n}} : Option::Repeatable{Option::Once{}};
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        // A whole number written with a fraction part (3.0) still reads as a count.
        if (d > 0 && d < 9.2e18 && std::floor(d) == d) {
            // The 9.2e18 bound lies just under the signed 64-bit maximum of about 9.22e18, which
            // keeps this cast defined. 2.5 and 1e19 therefore mean once.
            return Option::UpTo{static_cast<std::int64_t>(d)};
        }
        return Option::Once{};
    }
    if (v->is_boolean() && v->get<bool>()) {
        return Option::Unlimited{};
    }
    return Option::Once{};
}

std::optional<Subcommand> readSubcommand(const json& v, Nesting& nesting) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    // The root has depth 0, so maxSpecNesting levels below it are accepted and the next one sets
    // the flag.
    if (nesting.depth > maxSpecNesting) {
        nesting.exceeded = true;
        return std::nullopt;
    }
    Subcommand s;
    s.info = readInfoKeys(v);
    // Raised only while the children are read, so siblings share one depth and a wide spec does
    // not use up the limit.
    ++nesting.depth;
    s.subcommands = oneOrMany<Subcommand>(member(v, "subcommands"), [&nesting](const json& child) {
        // After an overflow readSpec discards the result anyway, so the remaining children are not
        // read.
        return nesting.exceeded ? std::nullopt : readSubcommand(child, nesting);
    });
    --nesting.depth;
    // Options, arguments and suggestions cannot contain subcommands, so their depth is fixed and
    // needs no counting.
    s.options = oneOrMany<Option>(member(v, "options"), readOption);
    s.args = oneOrMany<Arg>(member(v, "args"), readArg);
    s.additionalSuggestions = oneOrMany<SuggestionInfo>(member(v, "additionalSuggestions"), readSuggestion);
    s.loadSpec = stringAt(v, "loadSpec");
    s.filterStrategy = enumAt<FilterStrategy>(v, "filterStrategy", kFilterNames);
    if (const json* d = member(v, "parserDirectives")) {
        s.parserDirectives = readDirectives(*d);
    }
    return s;
}

// Adds the shared keys to an object the caller goes on filling. A single name is written as a
// plain string and several as an array; oneOrMany reads both back.
void putInfo(json& out, const SuggestionInfo& info) {
    if (info.names.size() == 1) {
        out["name"] = info.names.front();
    } else if (info.names.size() > 1) {
        out["name"] = info.names;
    }
    if (info.displayName) {
        out["displayName"] = *info.displayName;
    }
    if (info.description) {
        out["description"] = *info.description;
    }
    if (info.insertValue) {
        out["insertValue"] = *info.insertValue;
    }
    // Leaving out 50 keeps its meaning only while SuggestionInfo defaults to 50, since the reader
    // does not touch the priority when the key is missing.
    if (info.priority != 50) {
        out["priority"] = info.priority;
    }
    if (info.hidden) {
        out["hidden"] = true;
    }
    if (info.deprecated) {
        // A reason text in the source was reduced to true on reading, so only the flag is written.
        out["deprecated"] = true;
    }
    if (info.isDangerous) {
        out["isDangerous"] = true;
    }
    if (info.type) {
        out["type"] = toString(*info.type);
    }
}

// Writes an array even for one element. The overload of toJson follows from T, and for Subcommand
// this is the step that recurses.
template <typename T>
json arrayOf(const std::vector<T>& items) {
    json out = json::array();
    for (const T& item : items) {
        out.push_back(toJson(item));
    }
    return out;
}

} // namespace

// The lookup is unchecked, so the value must be a declared one. The views point at string literals
// and stay valid for the whole run.
std::string_view toString(SuggestionKind k) { return kKindNames[static_cast<std::size_t>(k)]; }
std::string_view toString(FilterStrategy f) { return kFilterNames[static_cast<std::size_t>(f)]; }
std::string_view toString(NativeGenerator g) { return kGeneratorNames[static_cast<std::size_t>(g)]; }
std::string_view toString(Template t) { return kTemplateNames[static_cast<std::size_t>(t)]; }

// Either list can admit a file, and two empty lists admit every file. A filter without files
// rejects all names here.
bool PathFilter::accepts(std::string_view fileName) const {
    if (!files) {
        return false;
    }
    if (extensions.empty() && names.empty()) {
        return true;
    }
    for (const std::string& n : names) {
        if (n == fileName) {
            return true;
        }
    }
    for (const std::string& e : extensions) {
        // Extensions are listed without their dot: "ts" accepts a.ts but not ats, and "tar.gz"
        // accepts x.tar.gz. The size test comes first because the index of the dot would otherwise
        // wrap below zero.
        if (fileName.size() > e.size() && fileName.ends_with(e) && fileName[fileName.size() - e.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

// Answers from the spec alone, so a loadSpec counts without being loaded.
bool Subcommand::offersCompletions() const {
    if (!subcommands.empty() || !options.empty() || !additionalSuggestions.empty() || loadSpec) {
        return true;
    }
    for (const Arg& a : args) {
        if (a.isCommand || a.paths || !a.suggestions.empty()) {
            return true;
        }
        for (NativeGenerator g : a.generators) {
            // An argument whose sole source is the shell generator does not count as offering
            // completions.
            if (g != NativeGenerator::shell) {
                return true;
            }
        }
    }
    return false;
}

std::optional<SuggestionInfo> readSuggestion(const json& v) {
    if (v.is_string()) {
        SuggestionInfo info;
        // A bare string is shorthand for an object with just that name.
        info.names.push_back(v.get<std::string>());
        return info;
    }
    if (v.is_object()) {
        return readInfoKeys(v);
    }
    return std::nullopt;
}

std::optional<Option> readOption(const json& v) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    Option o;
    o.info = readInfoKeys(v);
    o.args = oneOrMany<Arg>(member(v, "args"), readArg);
    o.isPersistent = boolAt(v, "isPersistent", false);
    o.isRepeatable = readRepeatable(member(v, "isRepeatable"));
    // A string is taken as the separator itself and true stands for "=". requiresEquals is
    // consulted when neither applies, so it still takes effect next to "requiresSeparator": false.
    const json* sep = member(v, "requiresSeparator");
    if (sep && sep->is_string()) {
        o.requiredSeparator = sep->get<std::string>();
    } else if (sep && sep->is_boolean() && sep->get<bool>()) {
        o.requiredSeparator = "=";
    } else if (boolAt(v, "requiresEquals", false)) {
        o.requiredSeparator = "=";
    }
    o.exclusiveOn = oneOrMany<std::string>(member(v, "exclusiveOn"), readString);
    return o;
}

std::optional<Arg> readArg(const json& v) {
    if (!v.is_object()) {
        return std::nullopt;
    }
    Arg a;
    a.name = stringAt(v, "name");
    a.description = stringAt(v, "description");
    a.suggestions = oneOrMany<SuggestionInfo>(member(v, "suggestions"), readSuggestion);

    std::vector<ExportedGenerator> generators = oneOrMany<ExportedGenerator>(member(v, "generators"), readGenerator);
    std::vector<Template> templates =
        oneOrMany<Template>(member(v, "template"), enumReader<Template>(kTemplateNames));
    // Templates may stand on the argument or inside a generator; one list lets both places count
    // alike.
    for (const ExportedGenerator& g : generators) {
        templates.insert(templates.end(), g.templates.begin(), g.templates.end());
    }
    std::vector<PathFilter> filters;
    // Only these two templates bear on paths; history and help add no filter.
    for (Template t : templates) {
        if (t == Template::filepaths) {
            filters.push_back(PathFilter::allFiles());
        } else if (t == Template::folders) {
            filters.push_back(PathFilter::foldersOnly());
        }
    }
    for (const ExportedGenerator& g : generators) {
        if (g.paths) {
            filters.push_back(*g.paths);
        }
    }
    // The first filter is taken as it is and later ones widen it: folders with a js filter gives
    // js files, and a further filepaths gives all files. With no filter at all, paths stays empty.
    for (const PathFilter& f : filters) {
        a.paths = a.paths ? combine(*a.paths, f) : f;
    }
    for (const ExportedGenerator& g : generators) {
        if (g.native) {
            a.generators.push_back(*g.native);
        }
    }

    a.isOptional = boolAt(v, "isOptional", false);
    a.isVariadic = boolAt(v, "isVariadic", false);
    // The one flag here that defaults to true, which is why toJson writes it only when false.
    a.optionsCanBreakVariadicArg = boolAt(v, "optionsCanBreakVariadicArg", true);
    a.isCommand = boolAt(v, "isCommand", false);
    a.filterStrategy = enumAt<FilterStrategy>(v, "filterStrategy", kFilterNames);
    a.isDangerous = boolAt(v, "isDangerous", false);
    return a;
}

std::optional<Subcommand> readSpec(const json& root) {
    Nesting nesting;
    std::optional<Subcommand> spec = readSubcommand(root, nesting);
    // A child that is too deep is simply skipped by oneOrMany, so the tree would look complete
    // without this test.
    if (nesting.exceeded) {
        return std::nullopt;
    }
    return spec;
}

std::optional<Subcommand> parseSpec(std::string_view text) {
    // The last argument turns exceptions off; malformed text comes back as a discarded value
    // instead.
    json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        return std::nullopt;
    }
    return readSpec(root);
}

json toJson(const SuggestionInfo& info) {
    // Compared with an info that has nothing but the names, to learn whether the short string form
    // loses anything. One further set field forces the object form.
    SuggestionInfo plain;
    plain.names = info.names;
    if (info.names.size() == 1 && info == plain) {
        return info.names.front();
    }
    json out = json::object();
    putInfo(out, info);
    return out;
}

json toJson(const ParserDirectives& d) {
    json out = json::object();
    if (d.flagsArePosixNoncompliant) {
        out["flagsArePosixNoncompliant"] = true;
    }
    if (d.optionsMustPrecedeArguments) {
        out["optionsMustPrecedeArguments"] = true;
    }
    if (!d.optionArgSeparators.empty()) {
        out["optionArgSeparators"] = d.optionArgSeparators;
    }
    return out;
}

// The files flag is not written. That works because the Arg overload uses this form only for
// restricted filters, and readPathFilter sets the flag again.
json toJson(const PathFilter& f) {
    json out = json::object();
    if (!f.extensions.empty()) {
        out["extensions"] = f.extensions;
    }
    if (!f.names.empty()) {
        out["names"] = f.names;
    }
    return out;
}

json toJson(const Arg& a) {
    json out = json::object();
    if (a.name) {
        out["name"] = *a.name;
    }
    if (a.description) {
        out["description"] = *a.description;
    }
    if (!a.suggestions.empty()) {
        out["suggestions"] = arrayOf(a.suggestions);
    }
    json generators = json::array();
    // Writes the merged filter, not the original spelling: an argument read with both folders and
    // filepaths comes out as filepaths alone.
    if (a.paths) {
        if (!a.paths->files) {
            out["template"] = "folders";
        } else if (!a.paths->isRestricted()) {
            out["template"] = "filepaths";
        } else {
            generators.push_back(json{{"paths", toJson(*a.paths)}});
        }
    }
    for (NativeGenerator g : a.generators) {
        generators.push_back(json{{"native", toString(g)}});
    }
    if (!generators.empty()) {
        out["generators"] = std::move(generators);
    }
    if (a.isOptional) {
        out["isOptional"] = true;
    }
    if (a.isVariadic) {
        out["isVariadic"] = true;
    }
    if (!a.optionsCanBreakVariadicArg) {
        out["optionsCanBreakVariadicArg"] = false;
    }
    if (a.isCommand) {
        out["isCommand"] = true;
    }
    if (a.isDangerous) {
        out["isDangerous"] = true;
    }
    if (a.filterStrategy) {
        out["filterStrategy"] = toString(*a.filterStrategy);
    }
    return out;
}

json toJson(const Option& o) {
    json out = json::object();
    putInfo(out, o.info);
    if (!o.args.empty()) {
        out["args"] = arrayOf(o.args);
    }
    if (o.isPersistent) {
        out["isPersistent"] = true;
    }
    // Once writes no key, which readRepeatable turns back into Once.
    if (const auto* up = std::get_if<Option::UpTo>(&o.isRepeatable)) {
        out["isRepeatable"] = up->n;
    } else if (std::holds_alternative<Option::Unlimited>(o.isRepeatable)) {
        out["isRepeatable"] = true;
    }
    if (o.requiredSeparator) {
        // Written as the separator text, so an option read from requiresEquals comes out as
        // "requiresSeparator": "=".
        out["requiresSeparator"] = *o.requiredSeparator;
    }
    if (!o.exclusiveOn.empty()) {
        out["exclusiveOn"] = o.exclusiveOn;
    }
    return out;
}

json toJson(const Subcommand& s) {
    json out = json::object();
    putInfo(out, s.info);
    if (!s.subcommands.empty()) {
        // Recurses through arrayOf. The nesting limit is applied on reading only, so a tree built
        // in code is written at whatever depth it has.
        out["subcommands"] = arrayOf(s.subcommands);
    }
    if (!s.options.empty()) {
        out["options"] = arrayOf(s.options);
    }
    if (!s.args.empty()) {
        out["args"] = arrayOf(s.args);
    }
    if (!s.additionalSuggestions.empty()) {
        out["additionalSuggestions"] = arrayOf(s.additionalSuggestions);
    }
    if (s.loadSpec) {
        out["loadSpec"] = *s.loadSpec;
    }
    if (s.filterStrategy) {
        out["filterStrategy"] = toString(*s.filterStrategy);
    }
    if (s.parserDirectives) {
        out["parserDirectives"] = toJson(*s.parserDirectives);
    }
    return out;
}

// Gives compact JSON on one line. dump throws on invalid UTF-8; strings that came through
// parseSpec were already checked by the parser.
std::string encodeSpec(const Subcommand& s) { return toJson(s).dump(); }

} // namespace quillfen::completion
