/*
 * Plain value records for what a shell and the app tell each other, with the enums and wire words
 * that some of them use. Shell frames are decoded into these records by ShellMessage, and
 * AppMessage writes PopupState and PromptValue data out as fields. The records compare field by
 * field, which lets tests check a whole decoded message at once.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::protocol {

// A key the shell routes to the popup; the wire word is the case name.
enum class Key { tab, up, down, enter, esc };
std::string_view wireWord(Key key);
// Gives nullopt for a word that names no key; the decoder turns that into an unknownKey error.
std::optional<Key> keyFromWord(std::string_view word);

struct Hello {
    std::int32_t pid = 0;
    std::string tty;
    std::string shell;
    std::string version;
    // A set, so repeated words collapse and their order in the hello does not affect equality.
    std::set<std::string> features;
    bool operator==(const Hello&) const = default;
};

struct EditState {
    std::uint64_t seq = 0;
    std::string context;
    std::string keymap;
    std::string left;  // text before the cursor
    std::string right; // text after the cursor
    // Empty when the frame carries no time or one that does not parse; a bad time does not refuse
    // the edit itself.
    std::optional<double> sentAt;
    bool operator==(const EditState&) const = default;
};

struct GridSize {
    std::int64_t lines = 0;
    std::int64_t columns = 0;
    std::int64_t cellWidth = 0;
    std::int64_t cellHeight = 0;
    std::int64_t areaWidth = 0;
    std::int64_t areaHeight = 0;
    bool operator==(const GridSize&) const = default;
};

struct GridReport {
    std::uint64_t seq = 0;
    std::int64_t row = 0;
    std::int64_t column = 0;
    GridSize size;
    bool operator==(const GridReport&) const = default;
};

// A cursor cell; never on the wire, derived from a GridReport by its consumer.
struct GridCursor {
    std::int64_t row = 0;
    std::int64_t column = 0;
    GridSize size;
    bool operator==(const GridCursor&) const = default;
};

struct ValueRequest {
    std::uint64_t serial = 0;
    std::string cwd;
    std::vector<std::string> wants;
    bool operator==(const ValueRequest&) const = default;
};

struct PromptValue {
    std::string key;
    std::string value;
    bool operator==(const PromptValue&) const = default;
};

struct ShellCompletionItem {
    std::string tag;
    std::string insert;
    std::string display;
    std::string description;
    // Sent as "1" for true; "0" and "yes" both read as false.
    bool continuesWord = false;
    bool operator==(const ShellCompletionItem&) const = default;
};

struct ShellCompletions {
    // Two wire words differ from their case names: complete is "ok" and partial is "more".
    enum class Status { complete, partial, none, busy };
    std::uint64_t id = 0;
    Status status = Status::none;
    std::string executable;
    std::vector<ShellCompletionItem> items;
    bool operator==(const ShellCompletions&) const = default;
};
std::string_view wireWord(ShellCompletions::Status status);
std::optional<ShellCompletions::Status> statusFromWord(std::string_view word);

struct ShellCommands {
    // Order is kept and counts for equality here, unlike in the set of names below.
    std::vector<std::string> paths;
    std::set<std::string> completed;
    bool operator==(const ShellCommands&) const = default;
};

struct ShellNames {
    enum class Kind { alias, function, builtin };
    struct Name {
        Kind kind = Kind::alias;
        std::string name;
        // May be empty, as when the builtin cd arrives without a value.
        std::string value;
        bool operator==(const Name&) const = default;
    };
    std::vector<Name> names;
    bool operator==(const ShellNames&) const = default;
};
std::string_view wireWord(ShellNames::Kind kind);
std::optional<ShellNames::Kind> kindFromWord(std::string_view word);

struct PopupState {
    bool visible = false;
    bool routesEnter = false;
    std::int32_t ownerPID = 0;
    bool operator==(const PopupState&) const = default;

    // What a shell is sent when its popup closes.
    static const PopupState hidden;
};
// Defined outside the struct because PopupState is still incomplete inside its own body and cannot
// have a constexpr member of its own type there.
inline constexpr PopupState PopupState::hidden{false, false, 0};

// The hello feature word of a shell that answers capture-completions requests.
inline constexpr std::string_view captureFeature = "capture";

} // namespace quillfen::protocol
