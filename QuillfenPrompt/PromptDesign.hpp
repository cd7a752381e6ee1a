#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenPrompt/Theme.hpp"
#include "QuillfenPrompt/ThemePreview.hpp"

namespace quillfen::prompt {

// The prompt built in Settings: blocks of information with their words, colours, style
// and place, a prompt symbol, and a few whole-prompt choices. A plain value; nothing
// here touches files or shells. Compiled into the theme "custom".
struct PromptDesign {
    enum class Look : std::uint8_t { text, blocks };
    enum class Edge : std::uint8_t { flat, arrow, round, slant };
    enum class Clock : std::uint8_t { h24, h12 };
    enum class Icons : std::uint8_t { off, emoji, nerd };
    enum class Language : std::uint8_t { node, python, rust, go, ruby, swift, java, php, deno, bun };

    static constexpr std::array<Look, 2> allLooks{Look::text, Look::blocks};
    static constexpr std::array<Edge, 4> allEdges{Edge::flat, Edge::arrow, Edge::round, Edge::slant};
    static constexpr std::array<Clock, 2> allClocks{Clock::h24, Clock::h12};
    static constexpr std::array<Icons, 3> allIcons{Icons::off, Icons::emoji, Icons::nerd};
    static constexpr std::array<Language, 10> allLanguages{Language::node, Language::python, Language::rust,
                                                           Language::go,   Language::ruby,   Language::swift,
                                                           Language::java, Language::php,    Language::deno,
                                                           Language::bun};

    static std::string_view rawValue(Look value);
    static std::string_view rawValue(Edge value);
    static std::string_view rawValue(Clock value);
    static std::string_view rawValue(Icons value);
    static std::string_view rawValue(Language value);
    static std::optional<Look> lookNamed(std::string_view raw);
    static std::optional<Edge> edgeNamed(std::string_view raw);
    static std::optional<Clock> clockNamed(std::string_view raw);
    static std::optional<Icons> iconsNamed(std::string_view raw);
    static std::optional<Language> languageNamed(std::string_view raw);
    static std::string_view title(Language language);
    // The one code point standing for the language; empty for off.
    static std::string icon(Language language, Icons icons);

    struct Block {
        enum class Kind : std::uint8_t {
            user, host, folder, gitBranch, gitState, gitStatus, language, venv, duration, time, status, jobs, text
        };
        static constexpr std::array<Kind, 13> allKinds{Kind::user,     Kind::host,     Kind::folder, Kind::gitBranch,
                                                       Kind::gitState, Kind::gitStatus, Kind::language, Kind::venv,
                                                       Kind::duration, Kind::time,     Kind::status, Kind::jobs,
                                                       Kind::text};
        static std::string_view rawValue(Kind kind);
        static std::optional<Kind> kindNamed(std::string_view raw);

        std::string id;
        Kind kind = Kind::text;
        bool isOn = true;
        int line = 1;
        bool isRight = false;
        std::optional<ThemeColor> color;
        std::optional<ThemeColor> textColor;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        std::string wordBefore;
        std::string wordAfter;
        std::string prefix;
        std::string suffix;
        std::string text;
        bool onlyRemote = false;
        Icons icons = Icons::off;
        std::vector<Language> hiddenLanguages;

        // The kind's defaults; the id defaults to the kind's raw value.
        Block(Kind kind, std::optional<std::string> id = std::nullopt);
        Block() : Block(Kind::text) {}

        bool shows(Language language) const;
        void setLanguage(Language language, bool shown);
        bool operator==(const Block&) const = default;
    };

    struct Symbol {
        static constexpr std::string_view defaultText = "\u276F";
        std::string text = std::string(defaultText);
        std::optional<ThemeColor> color = ThemeColor::named("green");
        std::optional<ThemeColor> errorColor = ThemeColor::named("red");
        bool bold = true;
        std::optional<std::string> standIn;
        bool operator==(const Symbol&) const = default;
    };

    struct Place {
        bool right = false;
        int line = 1; // when not right
        static Place onLine(int n) { return {false, n}; }
        static Place rightEnd() { return {true, 0}; }
        bool operator==(const Place& other) const {
            return right == other.right && (right || line == other.line);
        }
    };

    struct Compiled {
        Theme theme;
        std::map<ThemePreview::Source, std::string> parts;
        bool operator==(const Compiled&) const = default;
    };

    static constexpr int currentFormat = 1;
    static constexpr int maxLines = 3;
    static constexpr std::string_view symbolID = "symbol";

    int format = currentFormat;
    int lines = 2;
    bool blankLineBefore = true;
    Look look = Look::text;
    Edge edge = Edge::flat;
    std::vector<Block> blocks;
    Symbol symbol;
    int folders = 3;
    bool fromRepository = true;
    int durationFrom = 2;
    Clock clock = Clock::h24;
    bool clockSeconds = true;

    // The design a user starts from: twelve blocks on line 1, time, status and jobs off.
    static PromptDesign defaultDesign();

    int lineCount() const;
    Place place(const Block& block) const;
    std::vector<Block> blocksAt(const Place& place) const;
    std::vector<Block> offBlocks() const;
    const Block* block(std::string_view id) const;
    bool canMove(std::string_view id, bool earlier) const;
    PromptDesign withMaterialGlyphs() const;

    // False when no block has the id.
    template <class Change>
    bool modifyBlock(std::string_view id, Change&& change) {
        for (auto& candidate : blocks) {
            if (candidate.id == id) {
                change(candidate);
                return true;
            }
        }
        return false;
    }
    void setPlace(const Place& place, std::string_view id);
    void move(std::string_view id, bool earlier);
    // Appends a text block with the first free "text-N" id; returns the id.
    std::string addTextBlock(const std::string& text);
    void removeTextBlock(std::string_view id);

    // The theme of the design and which block each of its segments stands for.
    Compiled compile() const;

    // Reads prompt-design.json; throws ThemeError ("prompt design: not format 1", or
    // what is wrong and where).
    static PromptDesign parse(std::string_view bytes);

    bool operator==(const PromptDesign&) const = default;

private:
    std::optional<size_t> neighbour(std::string_view id, bool earlier) const;
};

void to_json(nlohmann::json& json, const PromptDesign& design);

} // namespace quillfen::prompt
