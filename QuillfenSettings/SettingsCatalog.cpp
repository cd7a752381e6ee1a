/*
 * Assembles the settings catalogue by calling the builders held in a CatalogSources in a fixed
 * order, and derives from it the plain infos and the patterns for numbered text parts. Overloads
 * without a sources argument use the one process-wide set; the others work on the set passed in.
 * The request names that travel over the settings channel are converted here too, as are keys that
 * name a text part.
 */
#include "QuillfenSettings/SettingsCatalog.hpp"

namespace quillfen::settings {

// SettingsChannel::ask sends this text and observeRequests parses it back, so both processes must
// agree on the spelling.
std::string rawValue(AppRequest request) {
    switch (request) {
    case AppRequest::openAtLogin:
        return "openAtLogin";
    case AppRequest::enableOpenAtLogin:
        return "enableOpenAtLogin";
    case AppRequest::disableOpenAtLogin:
        return "disableOpenAtLogin";
    case AppRequest::accessibility:
        break;
    }
    // Sits after the switch so that every path returns a string; an enumerator without a case of
    // its own would also come out as this one.
    return "accessibility";
}

// Compares against rawValue instead of keeping a second table, so the two directions cannot drift
// apart. An enumerator missing from this list would be refused as unknown.
std::optional<AppRequest> appRequestFromRaw(std::string_view text) {
    for (auto r : {AppRequest::openAtLogin, AppRequest::enableOpenAtLogin, AppRequest::disableOpenAtLogin,
                   AppRequest::accessibility}) {
        if (rawValue(r) == text) {
            return r;
        }
    }
    return std::nullopt;
}

// For example "terminals.tab-title.text-1" gives "terminals", and "popup" gives "popup".
std::string SettingInfo::group() const {
    auto dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(0, dot);
}

std::optional<FieldKind> SettingStorage::fieldKind() const {
    if (auto* storage = std::get_if<FieldStorage>(&value)) {
        return storage->kind;
    }
    return std::nullopt;
}

namespace {

void append(std::vector<Setting>& out, std::vector<Setting> more) {
    for (auto& s : more) {
        out.push_back(std::move(s));
    }
}

// Calling an empty std::function throws std::bad_function_call, so the builder is tested first and
// an unset one adds nothing.
template <class F, class... Args>
void appendFrom(std::vector<Setting>& out, const F& builder, Args&&... args) {
    if (builder) {
        append(out, builder(std::forward<Args>(args)...));
    }
}

std::vector<SettingInfo> infosOf(const std::vector<Setting>& settings) {
    std::vector<SettingInfo> out;
    out.reserve(settings.size());
    for (const auto& s : settings) {
        out.push_back(s.info);
    }
    return out;
}

} // namespace

// Created on first use and returned by reference, so a builder assigned through it takes effect at
// the next call of all(). Access after creation is not synchronized.
CatalogSources& SettingsCatalog::sources() {
    static CatalogSources sources;
    return sources;
}

const std::vector<std::string>& SettingsCatalog::promptPartKinds() {
    static const std::vector<std::string> kinds = {"user",     "host",  "folder", "gitBranch",
                                                   "gitState", "gitStatus", "language", "venv",
                                                   "duration", "time",  "status", "jobs"};
    return kinds;
}

std::vector<Setting> SettingsCatalog::all(const std::vector<std::string>& promptTexts,
                                          const std::vector<std::string>& titleTexts) {
    return all(promptTexts, titleTexts, sources());
}

std::vector<Setting> SettingsCatalog::all(const std::vector<std::string>& promptTexts,
                                          const std::vector<std::string>& titleTexts, const CatalogSources& sources) {
    std::vector<Setting> out;
    appendFrom(out, sources.popup);
    appendFrom(out, sources.app);
    appendFrom(out, sources.terminals);
    appendFrom(out, sources.tabTitle, titleTexts);
    // Prompt entries go through their own function because one builder is called once per part
    // there.
    append(out, promptSettings(promptTexts, sources));
    appendFrom(out, sources.colors);
    appendFrom(out, sources.customColors);
    return out;
}

std::vector<Setting> SettingsCatalog::promptSettings(const std::vector<std::string>& texts,
                                                     const CatalogSources& sources) {
    std::vector<Setting> out;
    appendFrom(out, sources.promptTheme);
    appendFrom(out, sources.promptDesign);
    if (sources.promptPart) {
        // A built-in kind occurs once in a prompt, so its kind name doubles as its id. Text parts
        // can repeat and so carry separate ids, all of kind "text".
        for (const auto& kind : promptPartKinds()) {
            append(out, sources.promptPart(kind, kind));
        }
        for (const auto& id : texts) {
            append(out, sources.promptPart(id, "text"));
        }
    }
    return out;
}

std::vector<SettingInfo> SettingsCatalog::infos() { return infos(sources()); }

// With no text ids passed, numbered text parts get no entries of their own here; textPartPatterns
// describes them.
std::vector<SettingInfo> SettingsCatalog::infos(const CatalogSources& sources) { return infosOf(all({}, {}, sources)); }

const std::vector<std::pair<std::string, std::string>>& SettingsCatalog::groups() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"popup", "The completion popup: its look, its size and what each row shows."},
        {"app", "Quillfen's own window: light or dark, its colors, and opening at login."},
        {"terminals",
         "Quillfen in every new terminal tab: the shell integration, the tab title and Zed's input method."},
        {"prompt", "The prompt Quillfen draws: the theme in use, and the prompt made in Settings part by part."},
        {"colors", "The terminal's colors: the scheme in use, and the scheme made in Settings."},
    };
    return table;
}

// Runs the same builder that real parts use, so the pattern has the same entries as an actual
// part. Without a builder the result is empty.
std::vector<SettingInfo> SettingsCatalog::textPartPattern(TextPartOwner owner, const CatalogSources& sources) {
    const auto& builder = owner == TextPartOwner::tabTitle ? sources.tabTitlePart : sources.promptPart;
    if (!builder) {
        return {};
    }
    return infosOf(builder("text-<n>", "text"));
}

std::vector<SettingInfo> SettingsCatalog::textPartPatterns(const CatalogSources& sources) {
    auto out = textPartPattern(TextPartOwner::prompt, sources);
    for (auto& info : textPartPattern(TextPartOwner::tabTitle, sources)) {
        out.push_back(std::move(info));
    }
    return out;
}

// Accepts "prompt.text-12" and returns the prompt owner with "text-12". A longer key such as
// "prompt.text-12.color" is refused, because the dot after 12 is not a digit.
std::optional<std::pair<TextPartOwner, std::string>> SettingsCatalog::textPart(std::string_view key) {
    static constexpr std::pair<TextPartOwner, std::string_view> owners[] = {
        {TextPartOwner::prompt, "prompt."},
        {TextPartOwner::tabTitle, "terminals.tab-title."},
    };
    for (const auto& [owner, prefix] : owners) {
        if (!key.starts_with(prefix)) {
            continue;
        }
        std::string_view rest = key.substr(prefix.size());
        constexpr std::string_view head = "text-";
        if (!rest.starts_with(head)) {
            return std::nullopt;
        }
        std::string_view digits = rest.substr(head.size());
        // Refusing a leading zero gives each number one spelling and rules out 0 itself. Eighteen
        // digits always fit a signed 64-bit integer.
        if (digits.empty() || digits.size() > 18 || digits.front() == '0') {
            return std::nullopt;
        }
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
        }
        return std::pair{owner, std::string(rest)};
    }
    return std::nullopt;
}

// An empty description counts as none, so the name is shown. Without a name the description is
// ignored and the id stands for both.
SettingValueInfo SettingsCatalog::themeValue(const std::string& id, const std::optional<std::string>& name,
                                             const std::optional<std::string>& description) {
    if (!name) {
        return {id, id};
    }
    return {id, description && !description->empty() ? *description : *name};
}

// Both name and darkness are needed: "Nord" with true gives "Nord (dark)", while either one
// missing gives the bare id.
SettingValueInfo SettingsCatalog::schemeValue(const std::string& id, const std::optional<std::string>& name,
                                              std::optional<bool> isDark) {
    if (!name || !isDark) {
        return {id, id};
    }
    return {id, *name + " (" + (*isDark ? "dark" : "light") + ")"};
}

} // namespace quillfen::settings
