#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::shell {

// The user's design of the terminal tab title. Every value built by the constructor,
// by standard() or by decoding is normalised, so a hand-edited design file cannot break it.
struct TabTitleDesign {
    enum class Kind { folder, gitBranch, command, user, host, text };
    static constexpr std::array<Kind, 6> allKinds{Kind::folder, Kind::gitBranch, Kind::command,
                                                  Kind::user,   Kind::host,      Kind::text};

    struct Part {
        std::string id;
        Kind kind = Kind::text;
        bool isOn = false;
        std::string icon;
        std::string text;

        // Without an id the part takes its kind's raw name.
        Part(std::optional<std::string> id, Kind kind, bool isOn, std::string icon = {}, std::string text = {});
        bool operator==(const Part&) const = default;
    };

    static constexpr size_t textLimit = 40;
    static constexpr int64_t folderLimit = 20;

    bool isOn = false;
    std::string separator;
    int64_t folders = 0;
    std::vector<Part> parts;

    TabTitleDesign(bool isOn, std::string separator, int64_t folders, std::vector<Part> parts);
    static const TabTitleDesign& standard();

    bool operator==(const TabTitleDesign&) const = default;

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
    // Name of the kind in the compiled file.
    static std::string_view compiledName(Kind kind);

    // Control characters (U+0000-001F, U+007F-009F) removed, then the first 40 characters kept.
    static std::string cleanText(std::string_view text);

    std::vector<Part> shownParts() const;
    std::vector<Part> hiddenParts() const;
    std::string addTextPart(std::string_view text);
    void removeTextPart(std::string_view id);
    // Which shown neighbour of a part.
    enum class Side { before, after };
    std::optional<std::string> neighbour(std::string_view id, Side side) const;
    void move(std::string_view id, Side side);
    void reorder(const std::vector<std::string>& ids);

    // The compiled tab-title file, or nothing when it must not exist.
    std::optional<std::string> compiledText() const;

    nlohmann::json toJson() const;
    // Lenient decoding (missing keys take the standard values, unreadable parts are
    // skipped); a key of the wrong type throws std::invalid_argument.
    static TabTitleDesign fromJson(const nlohmann::json& json);
    // Bytes of a design file; throws std::invalid_argument when they do not decode.
    static TabTitleDesign decode(std::string_view bytes);

private:
    void normalise();
};

} // namespace quillfen::shell
