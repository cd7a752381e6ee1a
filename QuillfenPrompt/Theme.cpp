/*
 * Turns the bytes of a theme document into a Theme and back. Reading goes down from the whole
 * document to its lists, segments and texts, and each step hands on the path of the value it
 * reads, so the first fault found is thrown with its place. Each object read is wrapped in a
 * reader that strikes off the keys asked for, and whatever is left at the end is refused as
 * unknown. Writing goes the same way with the same keys and leaves out what the reader would fill
 * in by itself, so a default must change on both sides together.
 */
#include "QuillfenPrompt/Theme.hpp"

#include "platform/Json.hpp"
#include "platform/Desktop/Text.hpp"

#include <cmath>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <set>

namespace quillfen::prompt {

namespace {

using Json = nlohmann::json;

// 256 * 1024 bytes, tested before the JSON parser runs, so a larger input costs no parsing.
constexpr size_t maxBytes = 262'144;
// A top list has depth 1 and each "parts" adds one, so groups can sit five levels below a top
// list: depth 6 passes, 7 fails.
constexpr int maxDepth = 6;
// Counted for each list by itself, not over the whole theme.
constexpr size_t maxSegments = 100;
constexpr size_t maxTextLength = 500;
constexpr size_t maxCommands = 30;
constexpr size_t maxCommandLength = 40;

// Being noreturn lets a function that returns a value end on a call to it, as
// ThemeReader::wholeNumber does.
[[noreturn]] void fail(const std::string& message) { throw ThemeError(message); }

// Cuts at 40 graphemes, so a long key or name from the document cannot swell the message and no
// character is split.
std::string quotedCut(std::string_view text) { return "\"" + platform::graphemePrefix(text, 40) + "\""; }

// Takes 3 and 3.0 alike as 3; gives nothing for 3.5, for text and for numbers outside the signed
// 64-bit range. The caller words the error.
std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so 9223372036854775808 gets this
        // far and would turn negative in the signed read below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // The range has to be tested before the cast, because converting a double that does not
        // fit is undefined behaviour.
        const double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

// A JSON object being read: every read takes its key out of the keys left.
class ThemeReader {
public:
    // Keeps a pointer to the value, not a copy, so the parsed document must outlive the reader and
    // each pointer taken from it.
    ThemeReader(const Json& value, std::string path) : path_(std::move(path)) {
        if (!value.is_object()) {
            fail(path_ + ": expected an object");
        }
        object_ = &value;
        for (const auto& item : value.items()) {
            left_.insert(item.key());
        }
    }

    const std::string& path() const { return path_; }
    std::string keyPath(std::string_view key) const { return path_ + "." + std::string(key); }

    // Null means the key is absent. A key whose value is JSON null still gives a pointer, so the
    // type checks of the callers refuse it instead of using a default. Taking a key twice does no
    // harm.
    const Json* take(std::string_view key) {
        auto it = object_->find(key);
        if (it == object_->end()) {
            return nullptr;
        }
        left_.erase(std::string(key));
        return &*it;
    }

    // Both ends of the range are allowed. An absent key gives nothing and leaves the default to
    // the caller; a present but unfit value throws.
    std::optional<std::int64_t> wholeNumber(std::string_view key, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
        const Json* value = take(key);
        if (!value) {
            return std::nullopt;
        }
        // The namespace is spelled out because this method has the same name and hides the free
        // function.
        auto number = prompt::wholeNumber(*value);
        if (number && (!range || (*number >= range->first && *number <= range->second))) {
            return number;
        }
        std::string message = keyPath(key) + ": expected a whole number";
        if (range) {
            message += " from " + std::to_string(range->first) + " to " + std::to_string(range->second);
        }
        fail(message);
    }

    // Checks the type only; limits on length and control characters are up to the caller.
    std::optional<std::string> text(std::string_view key) {
        const Json* value = take(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail(keyPath(key) + ": expected text");
        }
        return value->get<std::string>();
    }

    // An absent key and an explicit false give the same result, which is why the writer leaves
    // false flags out.
    bool flag(std::string_view key) {
        const Json* value = take(key);
        if (!value) {
            return false;
        }
        if (!value->is_boolean()) {
            fail(keyPath(key) + ": expected true or false");
        }
        return value->get<bool>();
    }

    const Json* list(std::string_view key) {
        const Json* value = take(key);
        if (value && !value->is_array()) {
            fail(keyPath(key) + ": expected a list");
        }
        return value;
    }

    // Strikes the key from this reader, but the nested one tracks its own keys, so the caller must
    // call rejectUnknownKeys on it too.
    std::optional<ThemeReader> object(std::string_view key) {
        const Json* value = take(key);
        if (!value) {
            return std::nullopt;
        }
        return ThemeReader(*value, keyPath(key));
    }

    // Call it after the last read of the object: a known key not yet taken would be reported as
    // unknown. With several strays the smallest in byte order is named, whatever their order in
    // the document.
    void rejectUnknownKeys() const {
        if (!left_.empty()) {
            fail(path_ + ": unknown key " + quotedCut(*left_.begin()));
        }
    }

private:
    const Json* object_ = nullptr;
    std::string path_;
    std::set<std::string> left_;  // byte order of UTF-8 is scalar order
};

void checkText(const std::string& text, const std::string& path) {
    if (platform::graphemeCount(text) > maxTextLength) {
        fail(path + ": longer than 500 characters");
    }
    if (platform::containsControl(text)) {
        fail(path + ": contains a control character (use separate lines in \"prompt\" for a line break)");
    }
}

// A bare string becomes the ascii form alone. In an object "ascii" is required, since it is the
// form the other glyph levels fall back to.
Theme::GlyphText readGlyphText(const Json& value, const std::string& path) {
    if (value.is_string()) {
        auto text = value.get<std::string>();
        checkText(text, path);
        return Theme::GlyphText::plain(std::move(text));
    }
    ThemeReader reader(value, path);
    auto ascii = reader.text("ascii");
    if (!ascii) {
        fail(path + ": expected text, or an object with \"ascii\" and optionally \"unicode\" and \"nerd\"");
    }
    Theme::GlyphText result;
    result.nerd = reader.text("nerd");
    if (result.nerd) {
        checkText(*result.nerd, path + ".nerd");
    }
    result.unicode = reader.text("unicode");
    if (result.unicode) {
        checkText(*result.unicode, path + ".unicode");
    }
    checkText(*ascii, path + ".ascii");
    result.ascii = std::move(*ascii);
    reader.rejectUnknownKeys();
    return result;
}

// An absent member gives no conditions, but an empty list is refused: all_of holds for an empty
// list, so emptiness needs its own test.
std::vector<Theme::Condition> readConditions(const Json* value, const std::string& path) {
    std::vector<Theme::Condition> result;
    if (!value) {
        return result;
    }
    std::vector<std::string> names;
    if (value->is_string()) {
        names.push_back(value->get<std::string>());
    } else if (value->is_array() && !value->empty() &&
               std::all_of(value->begin(), value->end(), [](const Json& v) { return v.is_string(); })) {
        for (const auto& v : *value) {
            names.push_back(v.get<std::string>());
        }
    } else {
        fail(path + ": expected a name or a list of names");
    }
    // The view points into names, which stays unchanged during the loop. "!venv" becomes the
    // variable venv with negated set; just one "!" is removed.
    for (std::string_view name : names) {
        Theme::Condition condition;
        if (name.starts_with("!")) {
            condition.negated = true;
            name.remove_prefix(1);
        }
        auto variable = themevariable::fromRawValue(name);
        if (!variable) {
            fail(path + ": unknown name " + quotedCut(name));
        }
        // Such a test would come out the same at every prompt, with or without "!", so it is
        // refused as a mistake in the theme.
        if (themevariable::alwaysHasValue(*variable)) {
            fail(path + ": \"" + std::string(name) + "\" always has a value");
        }
        condition.variable = *variable;
        result.push_back(condition);
    }
    return result;
}

// The ranges are written out so that the locale has no say and bytes outside ASCII fail. The zsh
// compiler joins these names unquoted into a pattern such as (git|make), so "|", ")", "$" or a
// space must not get through.
bool isCommandName(std::string_view name) {
    return !name.empty() && platform::graphemeCount(name) <= maxCommandLength &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '+' || c == '-';
           });
}

std::vector<std::string> readCommands(const Json* value, const std::string& path) {
    std::vector<std::string> names;
    if (!value) {
        return names;
    }
    // One message serves each failure below. Its 30 is plain text and must follow maxCommands.
    const std::string message = path + ": expected command names (letters, digits and . _ + -; at most 30)";
    if (value->is_string()) {
        names.push_back(value->get<std::string>());
    } else if (value->is_array() && !value->empty() && value->size() <= maxCommands) {
        for (const auto& v : *value) {
            if (!v.is_string()) {
                fail(message);
            }
            names.push_back(v.get<std::string>());
        }
    } else {
        fail(message);
    }
    if (!std::all_of(names.begin(), names.end(), isCommandName)) {
        fail(message);
    }
    return names;
}

// A whole number is turned into text and parsed like a string, so 12 and "12" give the same
// colour. An absent member means no colour set, not a fault.
std::optional<ThemeColor> readColor(const Json* value, const std::string& path) {
    if (!value) {
        return std::nullopt;
    }
    std::optional<ThemeColor> color;
    if (value->is_string()) {
        color = ThemeColor::parse(value->get<std::string>());
    } else if (auto number = wholeNumber(*value)) {
        color = ThemeColor::parse(std::to_string(*number));
    }
    if (!color) {
        fail(path + ": expected default, black, red, green, yellow, blue, magenta, cyan, white, bright-<name>, "
                    "0-255 or #rrggbb");
    }
    return color;
}

// Declared ahead because segments and lists call each other: a group's parts are again a list of
// segments.
std::vector<Theme::Segment> readSegments(const Json& list, const std::string& path, int depth);

// The order of the reads decides which fault is reported when a segment has several. Style and
// conditions are optional; text or parts is not.
Theme::Segment readSegment(const Json& value, const std::string& path, int depth) {
    Theme::Segment segment;
    if (value.is_string()) {
        // The short form: a bare string is a text with no conditions and no style.
        segment.text = readGlyphText(value, path);
        return segment;
    }
    ThemeReader reader(value, path);
    if (const Json* text = reader.take("text")) {
        segment.text = readGlyphText(*text, path + ".text");
    }
    if (const Json* parts = reader.list("parts")) {
        segment.parts = readSegments(*parts, path + ".parts", depth + 1);
    }
    // The two sides are equal when both text and parts are given or neither is. A text beside an
    // empty "parts" list passes, as the list adds nothing.
    if (segment.text.has_value() == !segment.parts.empty()) {
        fail(path + ": needs either \"text\" or a non-empty \"parts\"");
    }
    segment.when = readConditions(reader.take("when"), path + ".when");
    segment.whenAny = readConditions(reader.take("when_any"), path + ".when_any");
    segment.whenCommand = readCommands(reader.take("when_command"), path + ".when_command");
    segment.style.fg = readColor(reader.take("fg"), path + ".fg");
    segment.style.bg = readColor(reader.take("bg"), path + ".bg");
    segment.style.bold = reader.flag("bold");
    segment.style.dim = reader.flag("dim");
    segment.style.italic = reader.flag("italic");
    segment.style.underline = reader.flag("underline");
    reader.rejectUnknownKeys();
    // Compared with a default Style, so "bold": false on a group is accepted while "bold": true is
    // refused.
    if (!segment.parts.empty() && segment.style != Theme::Style{}) {
        fail(path + ": a group (\"parts\") has no style of its own; style its parts");
    }
    return segment;
}

// The depth is tested before any element is read, which bounds the recursion through readSegment.
// An empty list is valid here; callers that need content test for it themselves.
std::vector<Theme::Segment> readSegments(const Json& list, const std::string& path, int depth) {
    if (depth > maxDepth) {
        fail(path + ": groups nested deeper than 6");
    }
    if (list.size() > maxSegments) {
        fail(path + ": more than 100 segments");
    }
    std::vector<Theme::Segment> segments;
    segments.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // The index goes into the path, so the third segment of the first prompt line is named
        // theme.prompt[0][2].
        segments.push_back(readSegment(list[i], path + "[" + std::to_string(i) + "]", depth));
    }
    return segments;
}

std::vector<Theme::Segment> readTopList(ThemeReader& reader, std::string_view key) {
    const Json* list = reader.list(key);
    return list ? readSegments(*list, reader.keyPath(key), 1) : std::vector<Theme::Segment>{};
}

// Without the member the defaults of Theme::Directory stay. The fallbacks below equal those
// defaults, so an empty object means the same as none.
void readDirectory(ThemeReader& top, Theme& theme) {
    auto reader = top.object("directory");
    if (!reader) {
        return;
    }
    // The range check comes before the cast, so the narrowing to int loses nothing.
    theme.directory.maxFolders = static_cast<int>(reader->wholeNumber("max_folders", std::pair{0, 20}).value_or(0));
    theme.directory.fromRepository = reader->flag("from_repository");
    theme.directory.truncationPrefix = reader->text("truncation_prefix").value_or("");
    const auto& prefix = theme.directory.truncationPrefix;
    if (platform::graphemeCount(prefix) > 8 || platform::containsControl(prefix)) {
        fail("theme.directory.truncation_prefix: longer than 8 characters, or has a control character");
    }
    reader->rejectUnknownKeys();
}

void readDuration(ThemeReader& top, Theme& theme) {
    auto reader = top.object("duration");
    if (!reader) {
        return;
    }
    // The fallback 2 repeats the default of Theme::Duration. The writer drops a duration equal to
    // that default, so with differing values a theme could change when written and read again.
    theme.duration.minSeconds = static_cast<int>(reader->wholeNumber("min_seconds", std::pair{0, 86400}).value_or(2));
    theme.duration.separator = reader->text("separator").value_or("");
    const auto& separator = theme.duration.separator;
    if (platform::graphemeCount(separator) > 3 || platform::containsControl(separator)) {
        fail("theme.duration.separator: longer than 3 characters, or has a control character");
    }
    reader->rejectUnknownKeys();
}

void readTime(ThemeReader& top, Theme& theme) {
    auto reader = top.object("time");
    if (!reader) {
        return;
    }
    theme.timeFormat = reader->text("format").value_or(std::string(Theme::defaultTimeFormat));
    if (!isTimeFormat(theme.timeFormat)) {
        fail("theme.time.format: expected a strftime format of letters, digits, spaces and % : . , / _ - (at most "
             "40 characters)");
    }
    reader->rejectUnknownKeys();
}

// The presence of theme.powerline is what makes the compilers draw separators, so both glyphs are
// demanded before it is set.
void readPowerline(ThemeReader& top, Theme& theme) {
    auto reader = top.object("powerline");
    if (!reader) {
        return;
    }
    const Json* separator = reader->take("separator");
    const Json* rightSeparator = reader->take("right_separator");
    if (!separator || !rightSeparator) {
        fail("theme.powerline: needs \"separator\" and \"right_separator\"");
    }
    Theme::Powerline powerline;
    powerline.separator = readGlyphText(*separator, "theme.powerline.separator");
    powerline.rightSeparator = readGlyphText(*rightSeparator, "theme.powerline.right_separator");
    reader->rejectUnknownKeys();
    theme.powerline = std::move(powerline);
}

// The one list a theme must have. A line may itself be empty, but there must be at least one line.
void readPrompt(ThemeReader& top, Theme& theme) {
    const Json* lines = top.list("prompt");
    if (!lines || lines->empty() || lines->size() > 4) {
        fail("theme.prompt: expected 1 to 4 lines, each a list of segments");
    }
    for (size_t i = 0; i < lines->size(); ++i) {
        const std::string path = "theme.prompt[" + std::to_string(i) + "]";
        if (!(*lines)[i].is_array()) {
            fail(path + ": expected a list of segments");
        }
        theme.prompt.push_back(readSegments((*lines)[i], path, 1));
    }
}

// --- writing ---------------------------------------------------------------------------

Json glyphTextValue(const Theme::GlyphText& text) {
    if (!text.nerd && !text.unicode) {
        return text.ascii;
    }
    Json object = {{"ascii", text.ascii}};
    if (text.nerd) {
        object["nerd"] = *text.nerd;
    }
    if (text.unicode) {
        object["unicode"] = *text.unicode;
    }
    return object;
}

// Writes a list even for a single condition. Callers must skip empty vectors, because
// readConditions refuses an empty list.
Json conditionsValue(const std::vector<Theme::Condition>& conditions) {
    Json list = Json::array();
    for (const auto& condition : conditions) {
        list.push_back((condition.negated ? "!" : "") + std::string(themevariable::rawValue(condition.variable)));
    }
    return list;
}

Json segmentsValue(const std::vector<Theme::Segment>& segments);

Json segmentValue(const Theme::Segment& segment) {
    Json object = Json::object();
    if (segment.text) {
        object["text"] = glyphTextValue(*segment.text);
    }
    if (!segment.parts.empty()) {
        object["parts"] = segmentsValue(segment.parts);
    }
    if (!segment.when.empty()) {
        object["when"] = conditionsValue(segment.when);
    }
    if (!segment.whenAny.empty()) {
        object["when_any"] = conditionsValue(segment.whenAny);
    }
    if (!segment.whenCommand.empty()) {
        object["when_command"] = segment.whenCommand;
    }
    if (segment.style.fg) {
        // The text from description() has to be one that ThemeColor::parse accepts, or the
        // document could not be read back.
        object["fg"] = segment.style.fg->description();
    }
    if (segment.style.bg) {
        object["bg"] = segment.style.bg->description();
    }
    const std::pair<const char*, bool> flags[] = {{"bold", segment.style.bold},
                                                  {"dim", segment.style.dim},
                                                  {"italic", segment.style.italic},
                                                  {"underline", segment.style.underline}};
    for (const auto& [key, on] : flags) {
        if (on) {
            object[key] = true;
        }
    }
    // A segment with nothing but a plain text shrinks to the bare string. A text with several
    // forms is an object here and must stay under "text", since the reader would take its "ascii"
    // for a key of the segment.
    if (object.size() == 1 && object.contains("text") && object["text"].is_string()) {
        return object["text"];
    }
    return object;
}

Json segmentsValue(const std::vector<Theme::Segment>& segments) {
    Json list = Json::array();
    for (const auto& segment : segments) {
        list.push_back(segmentValue(segment));
    }
    return list;
}

} // namespace

// Returns a reference into this GlyphText, which must outlive its use. A form that is present but
// empty counts as present: an empty nerd text shows nothing and does not fall back.
const std::string& Theme::GlyphText::text(GlyphLevel level) const {
    switch (level) {
    case GlyphLevel::ascii:
        return ascii;
    case GlyphLevel::unicode:
        return unicode ? *unicode : ascii;
    case GlyphLevel::nerd:
        return nerd ? *nerd : unicode ? *unicode : ascii;
    }
    // Reached only by a value outside the three enumerators.
    return ascii;
}

Theme Theme::parse(std::string_view bytes) {
    if (bytes.size() > maxBytes) {
        fail("theme: larger than 256 KB");
    }
    // With exceptions turned off, a syntax error comes back as a discarded value and ends in a
    // ThemeError like other faults.
    Json document = Json::parse(bytes, nullptr, false);
    // An array is let through so that the reader below can answer with the more exact "expected an
    // object".
    if (document.is_discarded() || !(document.is_object() || document.is_array())) {
        fail("theme: not valid JSON");
    }
    ThemeReader top(document, "theme");
    Theme theme;

    // Read before the other members, so a document of another format is refused for its format and
    // not for some member it has changed.
    auto format = top.wholeNumber("format", std::nullopt);
    if (!format) {
        fail("theme.format: missing (expected 1)");
    }
    if (*format != currentFormat) {
        fail("theme.format: " + std::to_string(*format) + " is not supported by this version of Quillfen (expected 1)");
    }
    auto name = top.text("name");
    if (!name || name->empty() || platform::graphemeCount(*name) > 64) {
        fail("theme.name: missing, empty or longer than 64 characters");
    }
    theme.name = std::move(*name);
    theme.description = top.text("description").value_or("");
    theme.credit = top.text("credit").value_or("");
    theme.blankLineBefore = top.flag("blank_line_before");
    readDirectory(top, theme);
    readDuration(top, theme);
    readTime(top, theme);
    readPowerline(top, theme);
    readPrompt(top, theme);
    // These four lists may be absent and are then empty. For an empty transient list the zsh
    // compiler uses the last prompt line if the prompt has two or more.
    theme.rightFirstLine = readTopList(top, "right_first_line");
    theme.right = readTopList(top, "right");
    theme.continuation = readTopList(top, "continuation");
    theme.transient = readTopList(top, "transient");
    // Has to stay behind all the reads above, or members not yet taken would be refused.
    top.rejectUnknownKeys();
    return theme;
}

std::string Theme::jsonData() const {
    try {
        // format, name and prompt are written even when empty or default, because parse demands
        // them.
        Json document = {{"format", currentFormat}, {"name", name}};
        Json lines = Json::array();
        for (const auto& line : prompt) {
            lines.push_back(segmentsValue(line));
        }
        document["prompt"] = std::move(lines);
        if (!description.empty()) {
            document["description"] = description;
        }
        if (!credit.empty()) {
            document["credit"] = credit;
        }
        if (blankLineBefore) {
            document["blank_line_before"] = true;
        }
        // The object is written only if something in it differs from the default, and then holds
        // just those members: maxFolders 3 alone gives {"max_folders": 3}.
        if (directory != Directory{}) {
            Json object = Json::object();
            if (directory.maxFolders != 0) {
                object["max_folders"] = directory.maxFolders;
            }
            if (directory.fromRepository) {
                object["from_repository"] = true;
            }
            if (!directory.truncationPrefix.empty()) {
                object["truncation_prefix"] = directory.truncationPrefix;
            }
            document["directory"] = std::move(object);
        }
        if (duration != Duration{}) {
            // Both members are written together, even if one is at its default; the reader takes
            // an empty separator as it is.
            document["duration"] = {{"min_seconds", duration.minSeconds}, {"separator", duration.separator}};
        }
        if (timeFormat != defaultTimeFormat) {
            document["time"] = {{"format", timeFormat}};
        }
        if (powerline) {
            document["powerline"] = {{"separator", glyphTextValue(powerline->separator)},
                                     {"right_separator", glyphTextValue(powerline->rightSeparator)}};
        }
        const std::pair<const char*, const std::vector<Segment>*> lists[] = {
            {"right_first_line", &rightFirstLine}, {"right", &right}, {"continuation", &continuation},
            {"transient", &transient}};
        for (const auto& [key, list] : lists) {
            // An absent list reads back as an empty one, so leaving it out loses nothing.
            if (!list->empty()) {
                document[key] = segmentsValue(*list);
            }
        }
        return platform::prettyJson(document);
    } catch (const nlohmann::json::exception&) {
        // Failure is told by the empty string, which no written document can be, as it holds at
        // least its three fixed members.
        return {};
    } catch (const std::invalid_argument&) {
        return {}; // text that is not UTF-8 cannot make a document
    }
}

} // namespace quillfen::prompt
