#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenLook/SettingsHooks.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "QuillfenSettings/StoreLock.hpp"

namespace quillfen::shell {
struct TabTitleDesign;
}

namespace quillfen::look {

// One setting change: a text to set, or none to put the default back.
struct SettingChange {
    settings::Setting setting;
    std::optional<std::string> text;
};

// One run of the settings command: lookups, the reading verbs, set and reset, and the
// batch that loads each store it touches once and writes it at most once. Every batch
// ends with a flush that announces what it changed, also when it fails.
class SettingsSession {
public:
    // The usage text is made only for a bad verb: it lists every setting, which costs
    // more than most runs.
    using Usage = std::function<std::string()>;

    SettingsSession(Usage usage, settings::SettingsContext context, SettingsHooks hooks,
                    const settings::CatalogSources& sources = settings::SettingsCatalog::sources());

    Usage usage;
    settings::SettingsContext context;
    SettingsHooks hooks;
    // What the changes since the last flush touched.
    std::vector<std::string> changedKeys;
    bool tellShells = false;
    std::set<settings::NativeTerminal> nativeChanged;
    bool appChanged = false;

    // Every setting with the text parts that exist now, built on first use.
    const std::vector<settings::Setting>& registry();
    // Throws SettingsError with the unknown-setting message.
    settings::Setting setting(std::string_view key);
    std::vector<settings::Setting> settings(std::string_view prefix);
    std::string unknownSetting(std::string_view key);
    // The home folder abbreviated; cut to "…" and the last width − 1 characters.
    std::string shown(std::string_view value, std::size_t width = std::numeric_limits<std::size_t>::max()) const;

    // The verb dispatch; throws SettingsError (the usage text for a bad verb).
    void run(const std::vector<std::string>& arguments);
    void list(const std::optional<std::string>& prefix);
    void get(std::string_view key);
    void set(std::string_view key, std::string_view value);
    void reset(std::string_view keyOrPrefix);

    // Makes the text part a key names when it does not exist yet.
    std::optional<std::pair<settings::TextPartOwner, std::string>> addTextPart(const std::string& key);
    // Carries out a batch; returns how many lines it printed.
    int apply(const std::vector<SettingChange>& batch);
    void removeTextPart(const std::string& id, settings::TextPartOwner owner, bool quietly);
    void saveTabTitle(const shell::TabTitleDesign& design);
    void flush();

private:
    void rebuildRegistry();
    // The look stores a set or reset reads and writes, held for the whole change.
    std::vector<settings::StoreLock> lockLookStores() const;

    const settings::CatalogSources& sources_;
    std::optional<std::vector<settings::Setting>> registry_;
};

// At most three keys near the typed one, nearest first, catalogue order among equals.
std::vector<std::string> suggestions(std::string_view typed, const std::vector<std::string>& candidates);
// Levenshtein distance over characters.
std::size_t editDistance(std::string_view a, std::string_view b);
// The one-line text of any failure.
std::string errorMessage(const std::exception& error);

} // namespace quillfen::look
