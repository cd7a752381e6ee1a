/*
 * Keeps the starting values of a prompt design, answers where its blocks stand, edits them, and
 * converts the design from and to JSON. Enum values are written as the texts rawValue gives, and
 * the lookups by text compare against those same texts, so reading and writing agree. The order of
 * the blocks vector is the order within a place, and place turns a block's stored line into the
 * line it really gets. parse lays the document over defaultDesign, then repairs the block list;
 * bad input leaves it as a ThemeError, never as a half-read design.
 */
#include "QuillfenPrompt/PromptDesign.hpp"

#include "platform/Desktop/Text.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

namespace quillfen::prompt {

namespace {

// Finds the enumerator by trying each case and comparing its text exactly, so "Arrow" does not
// match "arrow". With E spelled out by the caller, the parameter type of name picks the right one
// of the overloaded rawValue functions.
template <class E, size_t N>
std::optional<E> fromRaw(const std::array<E, N>& cases, std::string_view raw, std::string_view (*name)(E)) {
    for (E value : cases) {
        if (name(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

// What a freshly built block starts with; the Block constructor copies a row over, and readBlock
// then overrides it with what the document holds.
struct KindDefaults {
    bool isOn;
    // Read only when indexed is negative, which is why the row with palette number 8 can leave it
    // empty.
    const char* color;
    int indexed; // the colour as a palette number when >= 0
    bool bold;
    const char* wordBefore;
    const char* wordAfter;
    const char* prefix;
    const char* suffix;
    bool onlyRemote;
    PromptDesign::Icons icons;
};

// In the order of Block::Kind.
constexpr std::array<KindDefaults, 13> kindDefaults{{
    {true, "yellow", -1, true, "", "in", "", "", true, PromptDesign::Icons::off},
    {true, "green", -1, true, "", "in", "", "", true, PromptDesign::Icons::off},
    {true, "cyan", -1, true, "", "", "", "", false, PromptDesign::Icons::off},
    {true, "magenta", -1, true, "on", "", "", "", false, PromptDesign::Icons::off},
    {true, "yellow", -1, true, "", "", "(", ")", false, PromptDesign::Icons::off},
    {true, "red", -1, true, "", "", "[", "]", false, PromptDesign::Icons::off},
    {true, "green", -1, true, "via", "", "", "", false, PromptDesign::Icons::emoji},
    {true, "yellow", -1, false, "", "", "(", ")", false, PromptDesign::Icons::off},
    {true, "yellow", -1, true, "took", "", "", "", false, PromptDesign::Icons::off},
    {false, "", 8, false, "at", "", "", "", false, PromptDesign::Icons::off},
    {false, "red", -1, true, "", "", "\u2718 ", "", false, PromptDesign::Icons::off},
    {false, "blue", -1, true, "", "", "\u2726", "", false, PromptDesign::Icons::off},
    {true, "blue", -1, false, "", "", "", "", false, PromptDesign::Icons::off},
}};

struct LanguageInfo {
    const char* raw;
    const char* title;
    const char* emoji;
    const char* nerd;
    ThemeVariable version;
};

// The rows must stand in the order of PromptDesign::Language, because info uses the enumerator's
// number as the index without a range check. A row in the wrong position would give a language
// another one's name and icon, and would also change the text written to the document.
constexpr std::array<LanguageInfo, 10> languageInfo{{
    {"node", "Node.js", "\u2B22", "\U000F0399", ThemeVariable::nodeVersion},
    {"python", "Python", "\U0001F40D", "\U000F0320", ThemeVariable::pythonVersion},
    {"rust", "Rust", "\U0001F980", "\U000F1617", ThemeVariable::rustVersion},
    {"go", "Go", "\U0001F439", "\U000F07D3", ThemeVariable::goVersion},
    {"ruby", "Ruby", "\U0001F48E", "\U000F0D2D", ThemeVariable::rubyVersion},
    {"swift", "Swift", "\U0001F426", "\U000F06E5", ThemeVariable::swiftVersion},
    {"java", "Java", "\u2615", "\U000F0B37", ThemeVariable::javaVersion},
    {"php", "PHP", "\U0001F418", "\U000F031F", ThemeVariable::phpVersion},
    {"deno", "Deno", "\U0001F995", "\uE7C0", ThemeVariable::denoVersion},
    {"bun", "Bun", "\U0001F95F", "\uE76F", ThemeVariable::bunVersion},
}};

const LanguageInfo& info(PromptDesign::Language language) { return languageInfo[static_cast<size_t>(language)]; }

// Walks the fixed list of all languages and keeps those present in the input, so the result has
// the fixed order and no duplicates: {go, node, go} becomes {node, go} when allLanguages has node
// first.
std::vector<PromptDesign::Language> inCaseOrder(const std::vector<PromptDesign::Language>& languages) {
    std::vector<PromptDesign::Language> ordered;
    for (auto language : PromptDesign::allLanguages) {
        if (std::find(languages.begin(), languages.end(), language) != languages.end()) {
            ordered.push_back(language);
        }
    }
    return ordered;
}

} // namespace

// MARK: enumerations

std::string_view PromptDesign::rawValue(Look value) { return value == Look::text ? "text" : "blocks"; }
// The enumerator's number is the index, so the names must follow the order of Edge. They are also
// the texts stored in the document, so renaming one makes documents that hold the old text fail in
// parse.
std::string_view PromptDesign::rawValue(Edge value) {
    constexpr std::array<std::string_view, 4> names{"flat", "arrow", "round", "slant"};
    return names[static_cast<size_t>(value)];
}
std::string_view PromptDesign::rawValue(Clock value) { return value == Clock::h24 ? "h24" : "h12"; }
std::string_view PromptDesign::rawValue(Icons value) {
    constexpr std::array<std::string_view, 3> names{"off", "emoji", "nerd"};
    return names[static_cast<size_t>(value)];
}
std::string_view PromptDesign::rawValue(Language value) { return info(value).raw; }
std::optional<PromptDesign::Look> PromptDesign::lookNamed(std::string_view raw) {
    return fromRaw<Look>(allLooks, raw, &PromptDesign::rawValue);
}
std::optional<PromptDesign::Edge> PromptDesign::edgeNamed(std::string_view raw) {
    return fromRaw<Edge>(allEdges, raw, &PromptDesign::rawValue);
}
std::optional<PromptDesign::Clock> PromptDesign::clockNamed(std::string_view raw) {
    return fromRaw<Clock>(allClocks, raw, &PromptDesign::rawValue);
}
std::optional<PromptDesign::Icons> PromptDesign::iconsNamed(std::string_view raw) {
    return fromRaw<Icons>(allIcons, raw, &PromptDesign::rawValue);
}
std::optional<PromptDesign::Language> PromptDesign::languageNamed(std::string_view raw) {
    return fromRaw<Language>(allLanguages, raw, &PromptDesign::rawValue);
}
std::string_view PromptDesign::title(Language language) { return info(language).title; }
// Gives the symbol without any spacing, and an empty text when icons are off.
std::string PromptDesign::icon(Language language, Icons icons) {
    switch (icons) {
    case Icons::off: return "";
    case Icons::emoji: return info(language).emoji;
    case Icons::nerd: return info(language).nerd;
    }
    // Reached only by a value outside the three enumerators, which a cast could produce.
    return "";
}

// The order here must match both Block::Kind and kindDefaults, since all are tied together by the
// enumerator's number. The text also serves as the id of a block built without one.
std::string_view PromptDesign::Block::rawValue(Kind kind) {
    constexpr std::array<std::string_view, 13> names{"user", "host",     "folder", "gitBranch", "gitState",
                                                     "gitStatus", "language", "venv", "duration", "time",
                                                     "status", "jobs", "text"};
    return names[static_cast<size_t>(kind)];
}
std::optional<PromptDesign::Block::Kind> PromptDesign::Block::kindNamed(std::string_view raw) {
    return fromRaw<Kind>(allKinds, raw, &Block::rawValue);
}

// MARK: blocks

PromptDesign::Block::Block(Kind kind, std::optional<std::string> id)
    : id(id ? std::move(*id) : std::string(rawValue(kind))), kind(kind) {
    // When no id was given, the block has already taken its kind's text, such as "gitBranch", as
    // its id. parse counts on this when it looks for an id that is already in use.
    const auto& d = kindDefaults[static_cast<size_t>(kind)];
    isOn = d.isOn;
    // A palette number wins over a name: the time row has 8 and becomes indexed colour 8, while
    // the rows with -1 go by their colour name.
    color = d.indexed >= 0 ? ThemeColor::indexed(static_cast<std::uint8_t>(d.indexed)) : ThemeColor::named(d.color);
    bold = d.bold;
    wordBefore = d.wordBefore;
    wordAfter = d.wordAfter;
    prefix = d.prefix;
    suffix = d.suffix;
    onlyRemote = d.onlyRemote;
    icons = d.icons;
}

// Only hidden languages are stored, so a language that nobody listed is shown.
bool PromptDesign::Block::shows(Language language) const {
    return std::find(hiddenLanguages.begin(), hiddenLanguages.end(), language) == hiddenLanguages.end();
}

// Erasing alone is what shows a language; hiding adds it back afterwards. The final reordering
// makes the list independent of the order of the calls, so hiding the same languages in another
// sequence gives an equal list.
void PromptDesign::Block::setLanguage(Language language, bool shown) {
    std::erase(hiddenLanguages, language);
    if (!shown) {
        hiddenLanguages.push_back(language);
    }
    hiddenLanguages = inCaseOrder(hiddenLanguages);
}

// MARK: the design

PromptDesign PromptDesign::defaultDesign() {
    // Built once, on the first call, which the language makes thread-safe for a local static.
    // Callers receive a copy, so parse can change its design without touching the shared one.
    static const PromptDesign built = [] {
        PromptDesign design;
        for (auto kind : Block::allKinds) {
            // Text blocks have no default instance; addTextBlock creates them under numbered ids.
            // The other kinds get one block each, with time, status and jobs switched off by their
            // rows in kindDefaults.
            if (kind != Block::Kind::text) {
                design.blocks.emplace_back(kind);
            }
        }
        return design;
    }();
    return built;
}

// Bounds the stored number at the time of use, so a design whose lines was set to 0 in code still
// counts as one line.
int PromptDesign::lineCount() const { return std::clamp(lines, 1, maxLines); }

PromptDesign::Place PromptDesign::place(const Block& block) const {
    if (block.isRight) {
        return Place::rightEnd();
    }
    return Place::onLine(std::min({std::max(block.line, 1), lineCount(), 3}));
}

// Compares the computed place and not the stored line, so blocks pushed up from a line that the
// design lacks are included. The results are copies in vector order; changing them does not change
// the design.
std::vector<PromptDesign::Block> PromptDesign::blocksAt(const Place& where) const {
    std::vector<Block> found;
    for (const auto& candidate : blocks) {
        if (candidate.isOn && place(candidate) == where) {
            found.push_back(candidate);
        }
    }
    return found;
}

std::vector<PromptDesign::Block> PromptDesign::offBlocks() const {
    std::vector<Block> found;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(found), [](const Block& b) { return !b.isOn; });
    return found;
}

// The pointer leads into the blocks vector, so it must not be kept across a call that adds,
// removes or reorders blocks. An unknown id gives a null pointer.
const PromptDesign::Block* PromptDesign::block(std::string_view id) const {
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == id; });
    return found == blocks.end() ? nullptr : &*found;
}

std::optional<size_t> PromptDesign::neighbour(std::string_view id, bool earlier) const {
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == id; });
    if (found == blocks.end() || !found->isOn) {
        return std::nullopt;
    }
    const Place where = place(*found);
    // Signed on purpose: going backwards from index 0 must reach -1 to end the loop, where an
    // unsigned index would wrap round to a huge number.
    const auto index = static_cast<std::ptrdiff_t>(found - blocks.begin());
    const std::ptrdiff_t step = earlier ? -1 : 1;
    for (auto i = index + step; i >= 0 && i < static_cast<std::ptrdiff_t>(blocks.size()); i += step) {
        const auto& other = blocks[static_cast<size_t>(i)];
        if (other.isOn && place(other) == where) {
            return static_cast<size_t>(i);
        }
    }
    return std::nullopt;
}

// Uses the same search as move, so it is true exactly when move would find a block to swap with.
bool PromptDesign::canMove(std::string_view id, bool earlier) const { return neighbour(id, earlier).has_value(); }

void PromptDesign::move(std::string_view id, bool earlier) {
    if (const auto other = neighbour(id, earlier)) {
        const auto index = static_cast<size_t>(
            std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == id; }) - blocks.begin());
        // Swapping the two slots, instead of shifting the blocks between them, leaves the order at
        // other places as it was. From A, B, C with B at another place, moving C earlier gives C,
        // B, A.
        std::swap(blocks[index], blocks[*other]);
    }
}

void PromptDesign::setPlace(const Place& where, std::string_view id) {
    modifyBlock(id, [&](Block& b) {
        // Going to the right end keeps the stored line. Going to a line has to clear isRight as
        // well, because place looks at that flag first and would ignore the line. The line is held
        // to 1 to 3 and not to lineCount, as place applies that limit itself.
        if (where.right) {
            b.isRight = true;
        } else {
            b.line = std::clamp(where.line, 1, 3);
            b.isRight = false;
        }
    });
}

// Takes the lowest number whose id is free among blocks of every kind: with "text-1" and "text-3"
// in use the new block is "text-2". The id of a removed block can therefore come back for a new
// one. The block goes to the end of the list, and its id is returned so that the caller can
// address it.
std::string PromptDesign::addTextBlock(const std::string& text) {
    for (int n = 1;; ++n) {
        std::string id = "text-" + std::to_string(n);
        if (!block(id)) {
            Block added(Block::Kind::text, id);
            added.text = text;
            blocks.push_back(std::move(added));
            return id;
        }
    }
}

// Requires the kind as well as the id, so a call with the id of another kind of block removes
// nothing; those blocks can only be switched off.
void PromptDesign::removeTextBlock(std::string_view id) {
    std::erase_if(blocks, [&](const Block& b) { return b.id == id && b.kind == Block::Kind::text; });
}

PromptDesign PromptDesign::withMaterialGlyphs() const {
    PromptDesign copy = *this;
    copy.symbol.text = NerdGlyphs::toMaterial(copy.symbol.text);
    for (auto& b : copy.blocks) {
        // Pointers to the members let the loop write the converted text back into the copy; a list
        // of plain strings would hold separate copies.
        for (std::string* text : {&b.wordBefore, &b.wordAfter, &b.prefix, &b.suffix, &b.text}) {
            *text = NerdGlyphs::toMaterial(*text);
        }
    }
    return copy;
}

// MARK: the file

namespace {

using nlohmann::json;

std::string colorText(const ThemeColor& color) { return color.description(); }

// Names the exact spot in the message, as in "prompt design.blocks[2].line: expected a whole
// number". Being noreturn, it lets callers use the checked value right after the test.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw ThemeError("prompt design." + path + ": " + what);
}

// At the top level the path is empty and the key stands alone, which avoids a leading dot: "" and
// "lines" give "lines", "blocks[2]" and "line" give "blocks[2].line".
std::string joinPath(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

// The member when present and not null.
const json* member(const json& object, const char* key) {
    // The returned pointer belongs to the parsed document and is valid only while that lives.
    // Since null counts as absent, "lines": null keeps the default instead of failing on its type.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Declared without a body, so only the types specialised below can be read; using another one
// fails at link time.
template <class T>
T valueOf(const json& value, const std::string& path);

template <>
bool valueOf<bool>(const json& value, const std::string& path) {
    if (!value.is_boolean()) {
        fail(path, "expected true or false");
    }
    return value.get<bool>();
}

template <>
int valueOf<int>(const json& value, const std::string& path) {
    // Refuses 2.0 as well as 2.5, since JSON numbers written with a fraction are stored as
    // floating point.
    if (!value.is_number_integer()) {
        fail(path, "expected a whole number");
    }
    // Taken at 64 bits first, because reading 3000000000 straight into an int would change it
    // before the range test could see it.
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
        fail(path, "number out of range");
    }
    return static_cast<int>(n);
}

template <>
std::string valueOf<std::string>(const json& value, const std::string& path) {
    if (!value.is_string()) {
        fail(path, "expected a text");
    }
    return value.get<std::string>();
}

// Leaves the target untouched when the key is absent, which is how defaults survive. A value of
// the wrong type throws and does not fall back to the default.
template <class T>
void read(const json& object, const char* key, const std::string& path, T& target) {
    if (const json* value = member(object, key)) {
        target = valueOf<T>(*value, joinPath(path, key));
    }
}

template <class E>
void readEnum(const json& object, const char* key, const std::string& path, E& target,
              std::optional<E> (*parse)(std::string_view)) {
    if (const json* value = member(object, key)) {
        const auto text = valueOf<std::string>(*value, joinPath(path, key));
        const auto parsed = parse(text);
        if (!parsed) {
            // The text is shortened before it is escaped, so the limit of 40 counts characters of
            // the document and an escape sequence is not cut in half.
            fail(joinPath(path, key), "unknown value " + platform::escapeControl(platform::graphemePrefix(text, 40)));
        }
        target = *parsed;
    }
}

// Unlike read, this returns none for an absent key, so a caller that assigns the result drops the
// colour it had before.
std::optional<ThemeColor> readColor(const json& object, const char* key, const std::string& path) {
    const json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    const auto text = valueOf<std::string>(*value, joinPath(path, key));
    auto color = ThemeColor::parse(text);
    if (!color) {
        fail(joinPath(path, key), "not a color: " + platform::graphemePrefix(text, 40));
    }
    return color;
}

// The kind has to be read first, because the constructor picks the defaults from it and the
// remaining keys only override those. Only kind is required; an absent id becomes the kind's text.
// An unknown kind fails the whole document.
PromptDesign::Block readBlock(const json& object, const std::string& path) {
    if (!object.is_object()) {
        fail(path, "expected an object");
    }
    const json* kindValue = member(object, "kind");
    if (!kindValue) {
        fail(path + ".kind", "missing");
    }
    const auto kindText = valueOf<std::string>(*kindValue, path + ".kind");
    const auto kind = PromptDesign::Block::kindNamed(kindText);
    if (!kind) {
        fail(path + ".kind", "unknown value " + platform::escapeControl(platform::graphemePrefix(kindText, 40)));
    }
    std::optional<std::string> id;
    if (const json* value = member(object, "id")) {
        id = valueOf<std::string>(*value, path + ".id");
    }
    PromptDesign::Block block(*kind, id);
    read(object, "isOn", path, block.isOn);
    read(object, "line", path, block.line);
    read(object, "isRight", path, block.isRight);
    // Replaces the kind's default colour even when the key is absent. to_json leaves the key out
    // for a block without a colour, so keeping the default here would give such a block a colour
    // after writing and reading it again.
    block.color = readColor(object, "color", path);
    block.textColor = readColor(object, "textColor", path);
    read(object, "bold", path, block.bold);
    read(object, "italic", path, block.italic);
    read(object, "underline", path, block.underline);
    read(object, "wordBefore", path, block.wordBefore);
    read(object, "wordAfter", path, block.wordAfter);
    read(object, "prefix", path, block.prefix);
    read(object, "suffix", path, block.suffix);
    read(object, "text", path, block.text);
    read(object, "onlyRemote", path, block.onlyRemote);
    // Accepts a boolean besides the names: true means emoji and false means off. Without the key,
    // readEnum leaves the kind's own default, which is emoji for a language block.
    if (const json* value = member(object, "icons"); value && value->is_boolean()) {
        block.icons = value->get<bool>() ? PromptDesign::Icons::emoji : PromptDesign::Icons::off;
    } else {
        readEnum(object, "icons", path, block.icons, &PromptDesign::iconsNamed);
    }
    if (const json* value = member(object, "hiddenLanguages")) {
        if (!value->is_array()) {
            fail(path + ".hiddenLanguages", "expected an array");
        }
        std::vector<PromptDesign::Language> hidden;
        for (size_t i = 0; i < value->size(); ++i) {
            const auto text = valueOf<std::string>((*value)[i], path + ".hiddenLanguages[" + std::to_string(i) + "]");
            // An unknown language name is skipped, unlike an unknown kind, so one unfamiliar entry
            // does not cost the whole design. An entry that is not a text still fails.
            if (const auto language = PromptDesign::languageNamed(text)) {
                hidden.push_back(*language);
            }
        }
        // Puts the list in the form setLanguage keeps, in fixed order and without duplicates,
        // whatever the document had.
        block.hiddenLanguages = inCaseOrder(hidden);
    }
    return block;
}

// A symbol is read as a whole: text and bold must both be there, and absent colours mean none. It
// starts from a new Symbol, so nothing of the default design's symbol is merged in.
PromptDesign::Symbol readSymbol(const json& object, const std::string& path) {
    if (!object.is_object()) {
        fail(path, "expected an object");
    }
    PromptDesign::Symbol symbol;
    const json* text = member(object, "text");
    const json* bold = member(object, "bold");
    if (!text) {
        fail(path + ".text", "missing");
    }
    if (!bold) {
        fail(path + ".bold", "missing");
    }
    symbol.text = valueOf<std::string>(*text, path + ".text");
    symbol.bold = valueOf<bool>(*bold, path + ".bold");
    symbol.color = readColor(object, "color", path);
    symbol.errorColor = readColor(object, "errorColor", path);
    symbol.standIn.reset();
    if (const json* value = member(object, "standIn")) {
        symbol.standIn = valueOf<std::string>(*value, path + ".standIn");
    }
    return symbol;
}

} // namespace

PromptDesign PromptDesign::parse(std::string_view bytes) {
    json document;
    try {
        document = json::parse(bytes);
    } catch (const json::exception&) {
        // Turns the library's exception into a ThemeError, so callers have one type to catch for
        // malformed JSON and for wrong content.
        throw ThemeError("prompt design: not JSON");
    }
    if (!document.is_object()) {
        throw ThemeError("prompt design: expected an object");
    }
    const json* format = member(document, "format");
    // Separates two messages: a format that is not a number is reported as a wrong type, while an
    // absent one, a fraction or another number is reported below as the wrong format. This runs
    // before the other keys are read, so a document of another format is not judged by the rules
    // of this one.
    if (format && !format->is_number()) {
        fail("format", "expected a whole number");
    }
    if (!format || !format->is_number_integer() || format->get<std::int64_t>() != currentFormat) {
        throw ThemeError("prompt design: not format 1");
    }
    // Keys that the document lacks keep the values of this default.
    PromptDesign design = defaultDesign();
    read(document, "lines", "", design.lines);
    // A whole number outside the range is pulled in and not refused, so 0 becomes 1.
    design.lines = std::clamp(design.lines, 1, maxLines);
    read(document, "blankLineBefore", "", design.blankLineBefore);
    readEnum(document, "look", "", design.look, &PromptDesign::lookNamed);
    readEnum(document, "edge", "", design.edge, &PromptDesign::edgeNamed);
    if (const json* value = member(document, "blocks")) {
        if (!value->is_array()) {
            fail("blocks", "expected an array");
        }
        // A given array replaces the default blocks entirely and sets their order. Without the key
        // the default list stays, and the loop that adds missing kinds finds nothing to add.
        design.blocks.clear();
        for (size_t i = 0; i < value->size(); ++i) {
            design.blocks.push_back(readBlock((*value)[i], "blocks[" + std::to_string(i) + "]"));
        }
    }
    if (const json* value = member(document, "symbol")) {
        design.symbol = readSymbol(*value, "symbol");
    }
    read(document, "folders", "", design.folders);
    read(document, "fromRepository", "", design.fromRepository);
    read(document, "durationFrom", "", design.durationFrom);
    readEnum(document, "clock", "", design.clock, &PromptDesign::clockNamed);
    read(document, "clockSeconds", "", design.clockSeconds);

    // The first block with an id wins; "symbol" is the symbol's.
    std::vector<Block> kept;
    // Runs after all blocks were read, so a malformed block fails the document even if its id is a
    // duplicate that would be dropped here.
    for (auto& b : design.blocks) {
        if (b.id != symbolID && std::none_of(kept.begin(), kept.end(), [&](const Block& k) { return k.id == b.id; })) {
            // The moved-from block is not looked at again, as the whole list is replaced after the
            // loop.
            kept.push_back(std::move(b));
        }
    }
    design.blocks = std::move(kept);
    // Adds a block for each kind the document left out, so it can still be switched on. The last
    // test guards the uniqueness of ids: if a text block carries the id "time" and there is no
    // time block, none is added, since its id would clash.
    for (auto kind : Block::allKinds) {
        if (kind == Block::Kind::text ||
            std::any_of(design.blocks.begin(), design.blocks.end(), [&](const Block& b) { return b.kind == kind; }) ||
            design.block(Block::rawValue(kind))) {
            continue;
        }
        Block missing(kind);
        // Switched off so that the added block does not alter the prompt the document describes,
        // even for kinds that are on by default.
        missing.isOn = false;
        design.blocks.push_back(std::move(missing));
    }
    design.format = currentFormat;
    return design;
}

// The JSON library finds this function by its name and the namespace of PromptDesign, so both must
// stay for a design to convert implicitly.
void to_json(nlohmann::json& out, const PromptDesign& design) {
    json blocks = json::array();
    for (const auto& b : design.blocks) {
        json hidden = json::array();
        for (auto language : b.hiddenLanguages) {
            // Enums go out as texts and not numbers, so reordering the enumerators does not change
            // the meaning of stored documents.
            hidden.push_back(PromptDesign::rawValue(language));
        }
        json object = {{"bold", b.bold},
                       {"hiddenLanguages", hidden},
                       {"icons", PromptDesign::rawValue(b.icons)},
                       {"id", b.id},
                       {"isOn", b.isOn},
                       {"isRight", b.isRight},
                       {"italic", b.italic},
                       {"kind", PromptDesign::Block::rawValue(b.kind)},
                       {"line", b.line},
                       {"onlyRemote", b.onlyRemote},
                       {"prefix", b.prefix},
                       {"suffix", b.suffix},
                       {"text", b.text},
                       {"underline", b.underline},
                       {"wordAfter", b.wordAfter},
                       {"wordBefore", b.wordBefore}};
        // An unset colour is left out instead of written as null; readColor treats the absent key
        // as none, so the block comes back without one.
        if (b.color) {
            object["color"] = colorText(*b.color);
        }
        if (b.textColor) {
            object["textColor"] = colorText(*b.textColor);
        }
        blocks.push_back(std::move(object));
    }
    // Text and bold are written even when empty or false, because readSymbol refuses a symbol that
    // lacks either.
    json symbol = {{"bold", design.symbol.bold}, {"text", design.symbol.text}};
    if (design.symbol.color) {
        symbol["color"] = colorText(*design.symbol.color);
    }
    if (design.symbol.errorColor) {
        symbol["errorColor"] = colorText(*design.symbol.errorColor);
    }
    if (design.symbol.standIn) {
        symbol["standIn"] = *design.symbol.standIn;
    }
    // The library turns a braced list into an object when each entry is a pair that starts with a
    // text, so an added entry must keep that shape or the result becomes an array.
    out = {{"blankLineBefore", design.blankLineBefore},
           {"blocks", blocks},
           {"clock", PromptDesign::rawValue(design.clock)},
           {"clockSeconds", design.clockSeconds},
           {"durationFrom", design.durationFrom},
           {"edge", PromptDesign::rawValue(design.edge)},
           {"folders", design.folders},
           {"format", design.format},
           {"fromRepository", design.fromRepository},
           {"lines", design.lines},
           {"look", PromptDesign::rawValue(design.look)},
           {"symbol", symbol}};
}

} // namespace quillfen::prompt
