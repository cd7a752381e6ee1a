/*
 * Reads, sets or removes one key in a JSONC or TOML file; values arrive as JSON arguments and are
 * printed as compact JSON. A set checks its argument first, then locks the folder, reads the file,
 * edits the parsed document and writes it back. The lock comes before the read so that two edits
 * at once can't overwrite each other's change. Reading takes no lock, and a missing file or key
 * prints nothing. TOML values are converted from JSON by writing TOML text and parsing it.
 */
#include "runtimes/src/edit/EditCommands.hpp"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/Json.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/toml/ShownText.hpp"
#include "runtimes/src/edit/EditFile.hpp"

namespace quillfen::runtimes {

namespace {

// The value argument, parsed as standard JSON before any file is touched. `setting` is
// the context of a number too large for a double (1e999), which is JSON text with no value.
nlohmann::json parseArgument(const std::string& text, const std::string& setting) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        std::string message = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (size_t tag = message.find("] "); message.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) {
            message.erase(0, tag + 2);
        }
        // It echoes what it read ("last read: '<token>'"), which may be the whole argument.
        if (size_t at = message.find("last read: '"); at != std::string::npos) {
            // Twelve is the length of `last read: '`, so start is the first character of the
            // echoed token.
            size_t start = at + 12;
            // Searched from the end because the token may itself contain quotes. If the message
            // has no such ending, the last quote is taken; the tests against start keep the
            // unsigned length from wrapping.
            size_t end = message.rfind("'; expected");
            end = end != std::string::npos && end >= start ? end : message.rfind('\'');
            if (end != std::string::npos && end >= start) {
                message.replace(start, end - start, utf8::clip(std::string_view(message).substr(start, end - start)));
            }
        }
        throw errors::withContext(Error::decode(message), fmt::format("{} is not a JSON value", utf8::clip(text)));
    } catch (const nlohmann::json::out_of_range& e) {
        // "number overflow parsing '<number>'"
        std::string message = e.what();
        size_t open = message.find('\'');
        size_t close = message.rfind('\'');
        // With no quotes both positions are npos, and with a single quote they are equal; in both
        // cases the whole argument is shown instead.
        std::string number = open < close ? message.substr(open + 1, close - open - 1) : text;
        throw errors::withContext(Error::decode(fmt::format("{} has no JSON form", utf8::clip(number))), setting);
    }
}

std::string shown(const edit::fs::path& path) { return store::display(path); }

// Both trees stop at a few hundred levels; the check walks without recursion, so that a
// value nested tens of thousands deep fails here instead of overflowing the stack.
constexpr int kMaxValueDepth = 256;

void checkDepth(const nlohmann::json& value) {
    if (platform::nestedDeeperThan(value, kMaxValueDepth)) {
        throw Error::message(fmt::format("the value is nested more than {} levels deep", kMaxValueDepth));
    }
}

void print_value(const nlohmann::json& value) { out::writeStdout(out::compact(value) + "\n"); }

} // namespace

namespace edit {

// ---- jsonc ----

jsonc::Object& rootObject(jsonc::Document& document, const std::string& path) {
    // An empty file, or one holding only comments, gets an empty object so that a member can be
    // added. Get and remove pass through here too, but for them the change stays in memory, as
    // neither finds a key to print or write back.
    if (!document.root) {
        // Keep the comments of a file that had only comments on lines of their own.
        if (!document.leading.empty() && document.leading.back() != '\n') {
            // A line comment at the very end would swallow the new opening brace, so a newline is
            // put in between. The document's store keeps the joined text.
            document.leading = document.store->keep(std::string(document.leading) + '\n');
        }
        document.root = jsonc::parseValue("{\n}");
        document.trailing = document.store->keep(std::string(document.trailing) + '\n');
    }
    if (document.root->kind != jsonc::Value::Kind::Object) {
        throw Error::message(fmt::format("{} does not hold a JSON object", path));
    }
    // The reference points into the document, which must outlive its use.
    return *document.root->object;
}

jsonc::Value jsonToJsonc(const nlohmann::json& value, const std::string& indent) {
    // The JSON writer's value model: members sorted, numbers in their shortest form.
    std::string text = value.dump(value.is_structured() && !value.empty() ? 2 : -1, ' ', false,
                                  nlohmann::json::error_handler_t::replace);
    // Indents each line but the first, which follows the key on its own line. With an indent of
    // four spaces, {"a":1} puts "a" at six spaces and the closing brace at four. Newlines inside
    // strings are escaped by dump, so just layout newlines are seen here.
    std::string indented;
    for (char c : text) {
        indented += c;
        if (c == '\n') {
            indented += indent;
        }
    }
    try {
        return jsonc::parseValue(indented);
    } catch (const jsonc::SyntaxError& e) {
        // Only a value nested deeper than the tree takes gets here.
        throw Error::decode(e.what());
    }
}

namespace {

jsonc::Document parseJsonc(std::string text, const std::string& path) {
    try {
        // Edits and look-ups reach top-level members only.
        return jsonc::parse(std::make_unique<TextStore>(std::move(text)), jsonc::Build::topLevel);
    } catch (const jsonc::SyntaxError& e) {
        throw Error::message(fmt::format("{} is not valid JSON: {}", path, e.what()));
    }
}

// Prints the member's value, or nothing at all and no error when the file or the key is missing.
void jsoncGet(const edit_cmd::Get& c) {
    auto text = readOptional(c.file);
    if (!text) {
        return;
    }
    std::string path = shown(c.file);
    auto doc = parseJsonc(std::move(*text), path);
    auto& root = rootObject(doc, path);
    auto index = jsonc::findMember(root, c.key);
    if (!index) {
        return;
    }
    nlohmann::json value;
    // The parse above covers the top level only, so an error inside the member's value can still
    // surface here.
    try {
        value = jsonc::toJson(root.members[*index].value);
    } catch (const jsonc::SyntaxError& e) {
        throw errors::withContext(Error::decode(e.what()), fmt::format("reading {} in {}", utf8::clip(c.key), path));
    }
    print_value(value);
}

void jsoncSet(const edit_cmd::Set& c) {
    std::string path = shown(c.file);
    std::string setting = fmt::format("setting {} in {}", utf8::clip(c.key), path);
    nlohmann::json value = parseArgument(c.value, setting);
    // Done before the lock, which may create the folder: a value that is refused leaves nothing
    // behind on disk.
    errors::context(setting, [&] { checkDepth(value); });
    auto lock = lockFolderOf(c.file, MissingFolder::Create);
    auto text = readOptional(c.file);
    bool existed = text.has_value();
    // A missing file starts as an empty object over two lines, and from here on takes the same
    // path as an existing one.
    auto doc = parseJsonc(existed ? std::move(*text) : std::string("{\n}\n"), path);
    auto& root = rootObject(doc, path);
    errors::context(setting, [&] {
        if (auto index = jsonc::findMember(root, c.key)) {
            jsonc::replaceValue(root, *index, jsonToJsonc(value, jsonc::memberIndent(root.members[*index])));
        } else {
            // The value as it will stand decides the layout; its indentation comes after.
            jsonc::appendMember(root, c.key, jsonToJsonc(value));
            // The new member is the last one, and its indentation is known only now that it has
            // been placed; hence the value is built twice.
            jsonc::replaceValue(root, root.members.size() - 1,
                                jsonToJsonc(value, jsonc::memberIndent(root.members.back())));
        }
    });
    writeFile(c.file, jsonc::print(doc), existed);
}

void jsoncRemove(const edit_cmd::Remove& c) {
    auto lock = lockFolderOf(c.file, MissingFolder::Skip);
    auto text = readOptional(c.file);
    if (!text) {
        return;
    }
    std::string path = shown(c.file);
    auto doc = parseJsonc(std::move(*text), path);
    auto& root = rootObject(doc, path);
    bool removed = false;
    // Every copy of a repeated name goes, so that no reader still finds the key.
    while (auto index = jsonc::findMember(root, c.key)) {
        // Removing a member shifts the indexes of those after it, so each round searches afresh.
        // The loop ends because each pass takes one member away.
        jsonc::removeMember(root, *index);
        removed = true;
    }
    // When the key was not there, the file is not rewritten.
    if (removed) {
        writeFile(c.file, jsonc::print(doc), true);
    }
}

// ---- toml ----

std::vector<std::string> splitKey(const std::string& key) {
    // Splits at each dot without regard to quotes, so `a.b.c` gives three pieces and a name that
    // contains a dot can't be reached. An empty key, `a..b` and `a.` all produce an empty piece
    // and fail.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dot = key.find('.', start);
        pieces.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (pieces.back().empty()) {
            throw Error::message(fmt::format("{} is not a dotted TOML key", utf8::clip(key)));
        }
        // Tested after each piece, so an overlong key stops at the first piece too many instead of
        // being split to its end.
        if (pieces.size() > toml::kMaxKeyParts) {
            throw Error::message(fmt::format("{} is nested too deeply: more than {} parts", utf8::clip(key),
                                             toml::kMaxKeyParts));
        }
        if (dot == std::string::npos) {
            return pieces;
        }
        start = dot + 1;
    }
}

// The two belong together: edits are made through the model's nodes, and the file's text is then
// printed from the document.
struct TomlFile {
    toml::Document doc;
    toml::Model model;
};

// The model is built for a walk along `pieces`.
TomlFile parseToml(std::string text, const std::string& path, const std::vector<std::string>& pieces) {
    try {
        TomlFile file{toml::parse(std::make_unique<TextStore>(std::move(text))), nullptr};
        file.model = toml::buildModel(file.doc, &pieces);
        return file;
    } catch (const toml::SyntaxError& e) {
        throw Error::message(fmt::format("{} is not valid TOML: {}", path, e.what()));
    }
}

toml::Node* child(toml::Node& table, const std::string& name) { return table.children.find(name); }

[[noreturn]] void notATable(const std::string& piece, const std::string& path, const std::string& key) {
    throw Error::message(fmt::format("{} is not a table in {} (key {})", utf8::clip(piece), path, utf8::clip(key)));
}

// How far the pieces but the last lead through tables: the table reached and how many
// pieces that took. A piece that names anything but a table or inline table fails.
struct Walked {
    toml::Node* table;
    size_t depth;
    // For `a.b.c`, depth 2 means that both a and b were found, and 2 + 1 equals the three pieces.
    // If only a exists, depth is 1 and the walk is incomplete.
    bool complete(const std::vector<std::string>& pieces) const { return depth + 1 == pieces.size(); }
};

Walked walk(toml::Node& root, const std::vector<std::string>& pieces, const std::string& path, const std::string& key) {
    Walked w{&root, 0};
    // The last piece is left out because it may name a value. Written as depth + 1, the test needs
    // no subtraction from an unsigned size.
    for (; w.depth + 1 < pieces.size(); ++w.depth) {
        toml::Node* next = child(*w.table, pieces[w.depth]);
        if (next == nullptr) {
            // A missing table is no error here: get and remove treat the key as absent, and set
            // creates the tables from this point on.
            break;
        }
        // An array of tables is refused as well, since a dotted key has no way to say which
        // element is meant.
        if (next->kind != toml::Node::Kind::Table) {
            notATable(pieces[w.depth], path, key);
        }
        w.table = next;
    }
    return w;
}

// The entry the key names, or none.
toml::Node* find(toml::Node& root, const std::vector<std::string>& pieces, const std::string& path, const std::string& key) {
    Walked w = walk(root, pieces, path, key);
    return w.complete(pieces) ? child(*w.table, pieces.back()) : nullptr;
}

void tomlGet(const edit_cmd::Get& c) {
    // The key is checked before the file is read, so a malformed key fails even when there is no
    // file.
    auto pieces = splitKey(c.key);
    auto text = readOptional(c.file);
    if (!text) {
        return;
    }
    std::string path = shown(c.file);
    auto file = parseToml(std::move(*text), path, pieces);
    if (toml::Node* item = find(*file.model, pieces, path, c.key)) {
        print_value(tomlcfg::tomlItemToJson(*item));
    }
}

void tomlSet(const edit_cmd::Set& c) {
    auto pieces = splitKey(c.key);
    std::string path = shown(c.file);
    std::string setting = fmt::format("setting {} in {}", utf8::clip(c.key), path);
    nlohmann::json json = parseArgument(c.value, setting);
    // Converted before the lock is taken, so a value TOML can't hold, such as a null deep inside
    // an array, fails before a folder is created or the file read.
    toml::Value value = errors::context(setting, [&] {
        checkDepth(json);
        return tomlcfg::jsonToToml(json);
    });
    auto lock = lockFolderOf(c.file, MissingFolder::Create);
    auto text = readOptional(c.file);
    bool existed = text.has_value();
    // A missing file is parsed as empty text, which leaves the walk at the root with depth 0.
    auto file = parseToml(existed ? std::move(*text) : std::string(), path, pieces);

    Walked w = walk(*file.model, pieces, path, c.key);
    toml::Node* existing = w.complete(pieces) ? child(*w.table, pieces.back()) : nullptr;
    if (existing == nullptr) {
        // The pieces not yet there, the last one included. For `a.b.c` with only a present, depth
        // is 1 and this holds b and c, to be added under a.
        std::vector<std::string> missing(pieces.begin() + static_cast<std::ptrdiff_t>(w.depth), pieces.end());
        errors::context(setting, [&] {
            try {
                toml::insertEntry(file.doc, *w.table, missing, std::move(value));
            } catch (const toml::SyntaxError&) {
                // Inside an inline table the new tables wrap the value, past the depth it may have.
                throw Error::message("the key and the value together are nested too deeply");
            }
        });
    } else if (existing->place) {
        toml::replaceValue(*existing, std::move(value));
    } else {
        // A table without a place of its own is refused, so that setting `tool` to a number can't
        // wipe out a whole [tool] section.
        throw Error::message(fmt::format("{} in {} is a table, not a value", utf8::clip(c.key), path));
    }
    writeFile(c.file, toml::printRuns(file.doc), existed);
}

void tomlRemove(const edit_cmd::Remove& c) {
    auto pieces = splitKey(c.key);
    auto lock = lockFolderOf(c.file, MissingFolder::Skip);
    auto text = readOptional(c.file);
    if (!text) {
        return;
    }
    std::string path = shown(c.file);
    auto file = parseToml(std::move(*text), path, pieces);
    // Unlike set, remove accepts whatever the key names, a whole table included.
    toml::Node* item = find(*file.model, pieces, path, c.key);
    if (item == nullptr) {
        return;
    }
    toml::removeItem(file.doc, *item);
    writeFile(c.file, toml::printRuns(file.doc), true);
}

} // namespace

void runJsonc(const EditCommand& command, ProgressReporter&) {
    if (const auto* get = std::get_if<edit_cmd::Get>(&command)) {
        jsoncGet(*get);
    } else if (const auto* set = std::get_if<edit_cmd::Set>(&command)) {
        jsoncSet(*set);
    } else {
        // Get and Set are ruled out by now, so the command has to be a Remove; std::get would
        // throw for another alternative.
        jsoncRemove(std::get<edit_cmd::Remove>(command));
    }
}

void runToml(const EditCommand& command, ProgressReporter&) {
    if (const auto* get = std::get_if<edit_cmd::Get>(&command)) {
        tomlGet(*get);
    } else if (const auto* set = std::get_if<edit_cmd::Set>(&command)) {
        tomlSet(*set);
    } else {
        tomlRemove(std::get<edit_cmd::Remove>(command));
    }
}

} // namespace edit

namespace tomlcfg {

namespace {

// Recursive, so callers should bound the depth first, as tomlSet does with checkDepth. A null at
// any level fails the whole value.
std::string tomlText(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: throw Error::message("TOML has no null");
    case nlohmann::json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        uint64_t u = value.get<uint64_t>();
        // TOML integers are signed 64-bit. 9223372036854775807 is still written as an integer; one
        // more becomes 9.223372036854776e+18.
        if (u <= static_cast<uint64_t>(INT64_MAX)) {
            return std::to_string(u);
        }
        // Beyond TOML's integers: the nearest float.
        return tomlText(nlohmann::json(static_cast<double>(u)));
    }
    case nlohmann::json::value_t::number_float: {
        double d = value.get<double>();
        if (std::isnan(d)) {
            return "nan";
        }
        if (std::isinf(d)) {
            return d < 0 ? "-inf" : "inf";
        }
        // fmt prints the shortest text that reads back as the same double, so 3.0 comes out as
        // `3`. Without the added `.0` TOML would read that as an integer; `1e+20` already counts
        // as a float and stays.
        std::string s = fmt::format("{}", d);
        if (s.find_first_of(".e") == std::string::npos) {
            s += ".0";
        }
        return s;
    }
    case nlohmann::json::value_t::string: return toml::quoteBasic(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
        std::string s = "[";
        for (size_t i = 0; i < value.size(); ++i) {
            s += i == 0 ? "" : ", ";
            s += tomlText(value[i]);
        }
        return s + "]";
    }
    case nlohmann::json::value_t::object: {
        if (value.empty()) {
            return "{}";
        }
        std::string s = "{ ";
        bool first = true;
        // Members are joined on one line, nested objects included, as an inline table.
        for (const auto& [name, member] : value.items()) {
            s += first ? "" : ", ";
            first = false;
            s += toml::formatKey(name) + " = " + tomlText(member);
        }
        return s + " }";
    }
    // Reached by the library's binary and discarded values.
    default: throw Error::message("TOML has no such value");
    }
}

} // namespace

// Going through text means that the value is built by the same parser that reads files, under the
// same depth limit.
toml::Value jsonToToml(const nlohmann::json& value) {
    std::string text = tomlText(value);
    try {
        return toml::parseValue(text);
    } catch (const toml::SyntaxError& e) {
        // Only a value nested deeper than the tree takes gets here.
        throw Error::decode(e.what());
    }
}

nlohmann::json tomlValueToJson(const toml::Value& value) {
    if ((value.kind == toml::Value::Kind::Array && !value.array) ||
        (value.kind == toml::Value::Kind::InlineTable && !value.table)) {
        // A document's arrays and inline tables are read again from their text.
        return tomlValueToJson(toml::parseValue(value.token));
    }
    switch (value.kind) {
    case toml::Value::Kind::String: return std::string(value.text);
    case toml::Value::Kind::Integer: return value.integer;
    case toml::Value::Kind::Float:
        // JSON has no NaN or infinity, so both read as null. Such a value can't be set back,
        // because jsonToToml refuses null.
        if (std::isnan(value.number) || std::isinf(value.number)) {
            return nullptr;
        }
        return value.number;
    case toml::Value::Kind::Boolean: return value.boolean;
    case toml::Value::Kind::OffsetDateTime:
    case toml::Value::Kind::LocalDateTime:
    case toml::Value::Kind::LocalDate:
    // JSON has no date type; dates and times are returned as strings, just as the file spells
    // them.
    case toml::Value::Kind::LocalTime: return std::string(value.token);
    case toml::Value::Kind::Array: {
        // Made an array explicitly, so that an empty one prints as [] and not as null; the object
        // below is made the same way.
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : value.array->items) {
            array.push_back(tomlValueToJson(item.value));
        }
        return array;
    }
    case toml::Value::Kind::InlineTable: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& entry : value.table->entries) {
            // Each part of a dotted key goes one level down, and operator[] creates the levels
            // that are missing. `{ a.b = 1, a.c = 2 }` becomes {"a":{"b":1,"c":2}}.
            nlohmann::json* at = &object;
            for (const auto& part : entry.key.parts) {
                at = &(*at)[std::string(part.name)];
            }
            *at = tomlValueToJson(entry.value);
        }
        return object;
    }
    }
    return nullptr;
}

nlohmann::json tomlItemToJson(const toml::Node& item) {
    // A plain value, or an inline table whose entries have not been read yet, is converted from
    // the value itself. An inline table that has them goes on to the branch that uses the node's
    // children.
    if (item.isInline() && item.value != nullptr && !item.value->table) {
        return tomlValueToJson(*item.value);
    }
    if (item.kind == toml::Node::Kind::Table) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, child] : item.children) {
            object[std::string(name)] = tomlItemToJson(*child);
        }
        return object;
    }
    if (item.kind == toml::Node::Kind::ArrayOfTables) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& element : item.elements) {
            array.push_back(tomlItemToJson(*element));
        }
        return array;
    }
    // What is left must be a node with a value, as the pointer is followed without a test.
    return tomlValueToJson(*item.value);
}

} // namespace tomlcfg

} // namespace quillfen::runtimes
