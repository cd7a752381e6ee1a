#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenPrompt/ThemeValues.hpp"
#include "platform/MessageError.hpp"

namespace quillfen::prompt {

// The one error of the prompt themes: a message shown as it is. A reader's message
// starts with the path of the offending member ("theme.prompt[0][2].fg").
class ThemeError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

// A prompt theme: what the prompt shows, read from and written to a theme document.
// Built memberwise nothing is checked: the limits are the reader's.
struct Theme {
    // A text in up to three forms; the compilers take one by glyph level.
    struct GlyphText {
        std::optional<std::string> nerd;
        std::optional<std::string> unicode;
        std::string ascii;

        static GlyphText plain(std::string ascii) { return {std::nullopt, std::nullopt, std::move(ascii)}; }
        // ascii; unicode falls back to ascii; nerd to unicode, then ascii.
        const std::string& text(GlyphLevel level) const;
        bool operator==(const GlyphText&) const = default;
    };

    struct Condition {
        ThemeVariable variable = ThemeVariable::status;
        bool negated = false;
        bool operator==(const Condition&) const = default;
    };

    struct Style {
        std::optional<ThemeColor> fg{};
        std::optional<ThemeColor> bg{};
        bool bold = false;
        bool dim = false;
        bool italic = false;
        bool underline = false;
        bool operator==(const Style&) const = default;
    };

    // A text, or a group of parts; shown when all of `when` and one of `whenAny` hold.
    struct Segment {
        std::optional<GlyphText> text{};
        std::vector<Segment> parts{};
        std::vector<Condition> when{};
        std::vector<Condition> whenAny{};
        std::vector<std::string> whenCommand{};
        Style style{};
        bool operator==(const Segment&) const = default;
    };

    struct Directory {
        int maxFolders = 0;
        bool fromRepository = false;
        std::string truncationPrefix;
        bool operator==(const Directory&) const = default;
    };

    struct Duration {
        int minSeconds = 2;
        std::string separator;
        bool operator==(const Duration&) const = default;
    };

    struct Powerline {
        GlyphText separator;
        GlyphText rightSeparator;
        bool operator==(const Powerline&) const = default;
    };

    static constexpr int currentFormat = 1;
    static constexpr std::string_view defaultTimeFormat = "%H:%M:%S";

    std::string name;
    std::string description;
    std::string credit;
    bool blankLineBefore = false;
    Directory directory;
    Duration duration;
    std::string timeFormat = std::string(defaultTimeFormat);
    std::optional<Powerline> powerline;
    std::vector<std::vector<Segment>> prompt;
    std::vector<Segment> rightFirstLine;
    std::vector<Segment> right;
    std::vector<Segment> continuation;
    std::vector<Segment> transient;

    // Reads a theme document; throws ThemeError with the first fault's message.
    static Theme parse(std::string_view bytes);
    // The document of this theme, defaults left out; empty when it cannot be written.
    std::string jsonData() const;

    bool operator==(const Theme&) const = default;
};

} // namespace quillfen::prompt
