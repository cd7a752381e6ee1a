/*
 * Runs the jsonc and toml commands on real files and checks the resulting text, the messages, and
 * what happens to modes and links. The EditFolder fixture gives each test a folder of its own and
 * deletes it afterwards. Tables of edits go through runEdits, which compares the whole file byte
 * for byte and then lets Python parse it, so layout and meaning are checked apart. Refused edits
 * must leave the earlier text in place, and where nothing should be written the inode number must
 * stay the same, since an edit replaces the file by renaming a new one over it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/tests/e2e/Program.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes::testkit;
using quillfen::testing::readFile;
using quillfen::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// A folder that other users may enter, for the runs that drop root.
class EditFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char name[] = "/tmp/quillfen-edit-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        // mkdtemp makes the folder with mode 0700. It is widened to 0755, because a run that has
        // dropped root could otherwise not reach the files inside.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
public:
    // Public because runEdits, a free function, builds its paths with it.
    std::string file(const std::string& name) const { return (dir / name).string(); }

protected:
    void TearDown() override {
        std::error_code ec;
        // A folder without write permission does not let its entries be deleted, so the permission
        // comes back before remove_all. Tests that make no "locked" folder get an error here,
        // which ec takes up.
        fs::permissions(dir / "locked", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    fs::path dir;
};

// What Python's json (comments stripped) or tomllib reads at KEY: compact sorted JSON or <absent>.
std::string pythonReads(const std::string& kind, const std::string& path, const std::string& key) {
    Child child({"/usr/bin/python3", std::string(QUILLFEN_FIXTURES) + "/edit/read_value.py", kind, path, key});
    auto o = child.finish();
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // Cuts the last character, the line break that ends the script's output.
    return o.out.empty() ? o.out : o.out.substr(0, o.out.size() - 1);
}

// Uses lstat, so for a link the number is that of the link itself. A failure gives 0, and two
// failures would compare equal, so call it for files that are known to exist.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Follows links, unlike inodeOf. The mask drops the file type and keeps the permission bits with
// set-user-id, set-group-id and sticky.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(EditFolder, AbsentFilesAndKeysGiveNothing) {
    for (const char* kind : {"jsonc", "toml"}) {
        for (const char* verb : {"get", "remove"}) {
            // A missing file counts as one without the key: neither verb fails, and remove does
            // not create it.
            auto o = run({kind, verb, file("missing"), "k"});
            EXPECT_EQ(o.exitCode, 0) << kind << verb << o.err;
            EXPECT_EQ(o.out + o.err, "");
            EXPECT_FALSE(fs::exists(file("missing")));
        }
    }
    writeFile(file("a.json"), "{\"a\": 1}\n");
    writeFile(file("a.toml"), "[a]\nb = 1\n");
    // The dotted keys miss in different places: for x.y there is no table x, while for a.x the
    // table a exists and only the entry is missing.
    for (auto [kind, path, key] : {std::tuple{"jsonc", "a.json", "k"}, {"toml", "a.toml", "k"}, {"toml", "a.toml", "x.y"},
                                   {"toml", "a.toml", "a.x"}}) {
        ino_t before = inodeOf(file(path));
        auto got = run({kind, "get", file(path), key});
        auto removed = run({kind, "remove", file(path), key});
        EXPECT_EQ(got.exitCode + removed.exitCode, 0) << got.err << removed.err;
        EXPECT_EQ(got.out + removed.out + got.err + removed.err, "") << key;
        EXPECT_EQ(inodeOf(file(path)), before) << "a remove that removes nothing does not write";
    }
}

// One edit with the whole file before and after it. The pointers own nothing: those taken with
// c_str() need their string to live as long as the table of cases.
struct EditCase {
    const char* name;
    const char* before; // nullptr: no file
    // The verb, then the key and, for set, the value; the path is left out because runEdits puts
    // it in after the verb.
    std::vector<std::string> args;
    const char* after;
    // May name a parent of the edited key, so that the read shows the siblings as well.
    const char* key;      // read back with Python at this key
    const char* expected; // what Python reads there
};

// kind is the command to run and python the parser that reads the result back. They differ for
// jsonc, whose files are read as json.
void runEdits(const EditFolder& folder, const std::string& kind, const std::string& python, const std::vector<EditCase>& cases,
              const std::string& extension) {
    for (const auto& c : cases) {
        // The += of a path appends text without a separator, so "new" and ".json" give new.json.
        std::string path = (fs::path(folder.file(c.name)) += extension).string();
        if (c.before != nullptr) {
            writeFile(path, c.before);
        }
        std::vector<std::string> args{kind, c.args[0], path};
        // With {"set", "k", "1"} the command line becomes kind, set, path, k, 1.
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        auto o = run(args);
        EXPECT_EQ(o.exitCode, 0) << c.name << ": " << o.err;
        EXPECT_EQ(o.out + o.err, "") << c.name;
        // The exact text shows that nothing else moved; the read by Python then shows that a
        // separate parser finds the intended value, which matching text alone would not prove.
        EXPECT_EQ(readFile(path), c.after) << c.name;
        EXPECT_EQ(pythonReads(python, path, c.key), c.expected) << c.name;
    }
}

TEST_F(EditFolder, JsoncEditsChangeOnlyTheirMember) {
    // The last member has no comma and the first has a comment after its comma. So append has to
    // add a comma after "x", and remove-last has to take one away from in front of a comment.
    const std::string settings = "// Settings\n{\n  \"a\": 1, // about a\n  \"b\": \"x\"\n}\n";
    // A key here is one member name, not a path: setting a.b in dotted-name adds a member called
    // "a.b" and leaves the b inside a alone. A file that holds only comments gets its object below
    // them. Objects given as values are written with their names sorted, and the float 1e100 comes
    // out as 1e+100.
    std::vector<EditCase> cases = {
        {"new", nullptr, {"set", "k", "\"v\""}, "{\n  \"k\": \"v\"\n}\n", "k", "\"v\""},
        {"comments-only", "// nothing yet\n", {"set", "k", "1"}, "// nothing yet\n{\n  \"k\": 1\n}\n", "k", "1"},
        {"replace", settings.c_str(), {"set", "a", "[1, 2]"},
         "// Settings\n{\n  \"a\": [\n    1,\n    2\n  ], // about a\n  \"b\": \"x\"\n}\n", "a", "[1,2]"},
        {"append", settings.c_str(), {"set", "c", "true"},
         "// Settings\n{\n  \"a\": 1, // about a\n  \"b\": \"x\",\n  \"c\": true\n}\n", "c", "true"},
        {"sorted", "{}", {"set", "o", R"({"b": 1, "a": 2})"}, "{\n  \"o\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}", "o",
         R"({"a":2,"b":1})"},
        {"dotted-name", "{\"a\": {\"b\": 1}}", {"set", "a.b", "2"}, "{\"a\": {\"b\": 1},\"a.b\": 2}", "a.b", "2"},
        {"remove", settings.c_str(), {"remove", "a"}, "// Settings\n{\n  \"b\": \"x\"\n}\n", "a", "<absent>"},
        {"remove-last", settings.c_str(), {"remove", "b"}, "// Settings\n{\n  \"a\": 1 // about a\n}\n", "b", "<absent>"},
        {"float", "{\"f\": 0}", {"set", "f", "1e100"}, "{\"f\": 1e+100}", "f", "1e+100"},
    };
    runEdits(*this, "jsonc", "json", cases, ".json");
    // The case "new" started without a file, so this is the mode given to files the program
    // creates.
    EXPECT_EQ(modeOf(file("new.json")), 0644u);

    // Neither folder exists yet, so set has to make both before it can write.
    std::string nested = file("deep/er/new.json");
    EXPECT_EQ(run({"jsonc", "set", nested, "k", "1"}).exitCode, 0);
    EXPECT_EQ(readFile(nested), "{\n  \"k\": 1\n}\n");
}

TEST_F(EditFolder, JsoncGetPrintsCompactJson) {
    // Uses forms that plain JSON lacks: comments, trailing commas, single quotes and a hexadecimal
    // number. The output is plain JSON again, with 0x10 as 16 and with a before b although the
    // file has them the other way round.
    writeFile(file("g.json"), "{\n  \"multi\": {\n    // why\n    \"b\": [1, 2,], /* c */\n    'a': 0x10,\n  },\n"
                              "  \"s\": 'it\\'s',\n  \"n\": null\n}\n");
    struct Case {
        const char* key;
        const char* out;
    } cases[] = {{"multi", "{\"a\":16,\"b\":[1,2]}\n"}, {"s", "\"it's\"\n"}, {"n", "null\n"}};
    for (const auto& c : cases) {
        // The value is printed as JSON in either mode, so --json must make no difference.
        for (bool json : {false, true}) {
            std::vector<std::string> args{"jsonc", "get", file("g.json"), c.key};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            auto o = run(args);
            EXPECT_EQ(o.exitCode, 0) << o.err;
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, "");
        }
    }
}

TEST_F(EditFolder, TomlEditsChangeOnlyTheirEntry) {
    // No [colors] header is written, so that table exists only through [colors.primary]. The
    // comment above that header belongs to its section, which decides where new lines may go.
    const std::string config = "# Config\ntitle = \"x\" # keep me\n\n[font]\nsize = 12\n\n# colours\n[colors.primary]\n"
                               "background = '#000'\n";
    // New tables get a single header for the whole path, so a.b.c in an empty file gives [a.b].
    // Setting colors.cursor writes the absent [colors] header above the comment of its subtable.
    // The style of the place is kept: new tables under an inline table are inline too, and beside
    // the dotted a.b the new entry is a.c. The number in "huge" is 2^64 - 1, more than a signed
    // 64-bit integer holds, so it is written as a float.
    std::vector<EditCase> cases = {
        {"abc", "", {"set", "a.b.c", "1"}, "[a.b]\nc = 1\n", "a.b.c", "1"},
        {"new", nullptr, {"set", "k", "\"v\""}, "k = \"v\"\n", "k", "\"v\""},
        {"comment", config.c_str(), {"set", "title", "\"y\""},
         "# Config\ntitle = \"y\" # keep me\n\n[font]\nsize = 12\n\n# colours\n[colors.primary]\nbackground = '#000'\n",
         "title", "\"y\""},
        {"in-table", config.c_str(), {"set", "font.family", "\"Nerd\""},
         "# Config\ntitle = \"x\" # keep me\n\n[font]\nsize = 12\nfamily = \"Nerd\"\n\n# colours\n[colors.primary]\n"
         "background = '#000'\n",
         "font.family", "\"Nerd\""},
        {"implicit", config.c_str(), {"set", "colors.cursor", "\"red\""},
         "# Config\ntitle = \"x\" # keep me\n\n[font]\nsize = 12\n\n[colors]\ncursor = \"red\"\n\n# colours\n"
         "[colors.primary]\nbackground = '#000'\n",
         "colors.cursor", "\"red\""},
        {"new-sub", config.c_str(), {"set", "font.normal.family", "\"Nerd\""},
         "# Config\ntitle = \"x\" # keep me\n\n[font]\nsize = 12\n\n[font.normal]\nfamily = \"Nerd\"\n\n# colours\n"
         "[colors.primary]\nbackground = '#000'\n",
         "font.normal.family", "\"Nerd\""},
        {"root", config.c_str(), {"set", "live", "true"},
         "# Config\ntitle = \"x\" # keep me\nlive = true\n\n[font]\nsize = 12\n\n# colours\n[colors.primary]\n"
         "background = '#000'\n",
         "live", "true"},
        {"inline", "t = { a = 1 } # c\n", {"set", "t.b.c", "[\"x\"]"}, "t = { a = 1, b = { c = [\"x\"] } } # c\n", "t",
         R"({"a":1,"b":{"c":["x"]}})"},
        {"dotted", "a.b = 1\n[z]\n", {"set", "a.c", "{\"y\": 2, \"x\": 1}"}, "a.b = 1\na.c = { x = 1, y = 2 }\n[z]\n", "a",
         R"({"b":1,"c":{"x":1,"y":2}})"},
        {"huge", "n = 0\n", {"set", "n", "18446744073709551615"}, "n = 1.8446744073709552e+19\n", "n",
         "1.8446744073709552e+19"},
        {"remove-table", config.c_str(), {"remove", "colors"}, "# Config\ntitle = \"x\" # keep me\n\n[font]\nsize = 12\n\n",
         "colors", "<absent>"},
        {"remove-value", config.c_str(), {"remove", "font.size"},
         "# Config\ntitle = \"x\" # keep me\n\n[font]\n\n# colours\n[colors.primary]\nbackground = '#000'\n", "font",
         "{}"},
        {"remove-aot", "[[a]]\nx = 1\n[a.b]\ny = 2\n[[a]]\nx = 3\n[c]\nz = 1\n", {"remove", "a"}, "[c]\nz = 1\n", "a",
         "<absent>"},
        {"remove-inline", "t = { a = 1, b = 2 }\n", {"remove", "t.a"}, "t = { b = 2 }\n", "t", R"({"b":2})"},
        {"crlf", "a = 1\r\n[b]\r\nc = 2\r\n", {"set", "b.d", "3"}, "a = 1\r\n[b]\r\nc = 2\r\nd = 3\r\n", "b.d", "3"},
        {"no-final-newline", "[t]\nk = 1", {"set", "t.j", "2"}, "[t]\nk = 1\nj = 2", "t.j", "2"},
    };
    // The last cases cover removal and line ends. Removing colors takes its subtable and the
    // comment above it; removing a takes both [[a]] entries and the [a.b] between them. An emptied
    // [font] keeps its header. An added line takes the CR LF of its file, and a file without a
    // final line break stays without one.
    runEdits(*this, "toml", "toml", cases, ".toml");
    EXPECT_EQ(modeOf(file("new.toml")), 0644u);
}

// Lines and members an edit leaves alone are written back byte for byte, whatever their
// line breaks, comments, spaces and characters; the edited ones as before.
TEST_F(EditFolder, TomlEditsKeepOddTextAsWritten) {
    // An added entry copies the indent and line break of its neighbour, as the tab and CR LF in
    // utf8-crlf show. A new section after an unfinished last line first ends that line, then
    // leaves a blank one. In comment-runs the [a] header goes above "# one" and "# two", which
    // touch [a.b], but below "# top", which a blank line sets apart. Removing an entry takes the
    // comment on its own line and leaves the one above; removing a section takes the comment above
    // its header as well.
    std::vector<EditCase> cases = {
        {"inline-replace", "t = { a = 1, b = 2 }  # keep\nz = 3\n", {"set", "t.a", "\"x\""},
         "t = { a = \"x\", b = 2 }  # keep\nz = 3\n", "t", "{\"a\":\"x\",\"b\":2}"},
        {"inline-nested-remove", "x = 0\nt = { u = { a = 1, b = 2 } }\ny = 1", {"remove", "t.u.a"},
         "x = 0\nt = { u = { b = 2 } }\ny = 1", "t", "{\"u\":{\"b\":2}}"},
        {"inline-dotted", "[s]\nt = { a.b = 1 } # c\n", {"set", "s.t.a.c", "2"},
         "[s]\nt = { a.b = 1, a.c = 2 } # c\n", "s", "{\"t\":{\"a\":{\"b\":1,\"c\":2}}}"},
        {"replace-no-final-newline", "# top\na = 1", {"set", "a", "2"},
         "# top\na = 2", "a", "2"},
        {"header-no-final-newline", "a = 1\n[t]", {"set", "t.k", "true"},
         "a = 1\n[t]\nk = true", "t", "{\"k\":true}"},
        {"section-after-last-line", "a = 1  ", {"set", "b.c", "1"},
         "a = 1  \n\n[b]\nc = 1\n", "b", "{\"c\":1}"},
        {"multi-line", "s = \"\"\"\nfirst\n  second\\\n  third\"\"\"\narr = [\n  1, # one\n  2,\n]\nk = '''\nraw'''\nn = 1\n", {"set", "n", "2"},
         "s = \"\"\"\nfirst\n  second\\\n  third\"\"\"\narr = [\n  1, # one\n  2,\n]\nk = '''\nraw'''\nn = 2\n", "n", "2"},
        {"multi-line-replace", "arr = [\n  1, # one\n  2,\n]  # after\nk = 1\n", {"set", "arr", "[3]"},
         "arr = [3]  # after\nk = 1\n", "arr", "[3]"},
        {"utf8-crlf", "# café ☕\r\n\"clé\" = \"été\"   \r\n[\"ü\".'x y']\r\n\tv = 1\t# tab\r\n", {"set", "ü.x y.w", "\"ñ\""},
         "# café ☕\r\n\"clé\" = \"été\"   \r\n[\"ü\".'x y']\r\n\tv = 1\t# tab\r\n\tw = \"ñ\"\r\n", "ü", "{\"x y\":{\"v\":1,\"w\":\"\\u00f1\"}}"},
        {"remove-middle", "[a]\nx = 1\n# about y\ny = 2  # y\nz = 3\n[b]\nq = 1\n", {"remove", "a.y"},
         "[a]\nx = 1\n# about y\nz = 3\n[b]\nq = 1\n", "a", "{\"x\":1,\"z\":3}"},
        {"comment-runs", "# top\n\n# one\n  # two\n[a.b]\nx = 1\n# not above\n\nk = 2\n# end", {"set", "a.y", "1"},
         "# top\n\n[a]\ny = 1\n\n# one\n  # two\n[a.b]\nx = 1\n# not above\n\nk = 2\n# end", "a", "{\"b\":{\"k\":2,\"x\":1},\"y\":1}"},
        {"remove-section-middle", "# a\n[a]\nx = 1\n\n# b\n[b]\ny = 2\n\n# c\n[c]\nz = 3", {"remove", "b"},
         "# a\n[a]\nx = 1\n\n# c\n[c]\nz = 3", "c", "{\"z\":3}"},
        // Arrays and inline tables the edit does not reach are written and read from their text.
        {"values-after-new-line", "a = [ {x = 1}, [2, 'é'] ]  # c\nt = { u = { v = 1 }, w = [1,2] }", {"set", "b", "1"},
         "a = [ {x = 1}, [2, 'é'] ]  # c\nt = { u = { v = 1 }, w = [1,2] }\nb = 1", "t", "{\"u\":{\"v\":1},\"w\":[1,2]}"},
        {"array-of-inline-tables", "a = [ {x.y = 1, z = \"\\u00e9\"}, [ {} ] ]\nb = 0\n", {"set", "b", "1"},
         "a = [ {x.y = 1, z = \"\\u00e9\"}, [ {} ] ]\nb = 1\n", "a", "[{\"x\":{\"y\":1},\"z\":\"\\u00e9\"},[{}]]"},
        {"inline-under-table", "[s]\nq = { z = 1 }\nt = { a = { b = 1 } } # c\nr = { z = 2 }\n", {"set", "s.t.a.c", "2"},
         "[s]\nq = { z = 1 }\nt = { a = { b = 1, c = 2 } } # c\nr = { z = 2 }\n", "s",
         "{\"q\":{\"z\":1},\"r\":{\"z\":2},\"t\":{\"a\":{\"b\":1,\"c\":2}}}"},
        {"inline-dotted-remove", "o = { p = 1 }\nt = { a.b = 1, a.c = [3] }\n", {"remove", "t.a.b"},
         "o = { p = 1 }\nt = { a.c = [3] }\n", "t", "{\"a\":{\"c\":[3]}}"},
    };
    runEdits(*this, "toml", "toml", cases, ".toml");
}

TEST_F(EditFolder, JsoncEditsKeepOddTextAsWritten) {
    std::vector<EditCase> cases = {
        {"replace-crlf", "// top\r\n{\r\n  \"a\": 1, // one\r\n  \"b\": /* two */ 2,\r\n  \"c\": 3\r\n}\r\n", {"set", "b", "[1]"},
         "// top\r\n{\r\n  \"a\": 1, // one\r\n  \"b\": /* two */ [\n    1\n  ],\r\n  \"c\": 3\r\n}\r\n", "b", "[1]"},
        {"remove-middle-trailing-spaces", "{\n  \"a\": 1,   \n  \"b\": 2,  // b\n  \"c\": 3   \n}", {"remove", "b"},
         "{\n  \"a\": 1,   \n  \"c\": 3   \n}", "c", "3"},
        {"remove-last-no-final-newline", "{\"a\": 1, \"b\": {\"x\": [1, 2]}, \"c\": \"é\"}", {"remove", "c"},
         "{\"a\": 1, \"b\": {\"x\": [1, 2]} }", "b", "{\"x\":[1,2]}"},
        {"append-utf8", "{\n  \"café\": \"☕\",\n  /* block\n     comment */\n  \"n\": null\n}", {"set", "ü", "\"ñ\""},
         "{\n  \"café\": \"☕\",\n  /* block\n     comment */\n  \"n\": null,\n  \"ü\": \"ñ\"\n}", "ü", "\"\\u00f1\""},
        {"replace-nested", "{\n  \"o\": {\n    \"k\": [1, {\"d\": 2}], // note\n  },\n  \"z\": 0,\n}\n", {"set", "o", "{\"k\": 2}"},
         "{\n  \"o\": {\n    \"k\": 2\n  },\n  \"z\": 0,\n}\n", "o", "{\"k\":2}"},
        {"escaped-name", "{\"a\\u0062\": 1, \"ab\": 2, \"q\": 3}", {"set", "ab", "5"},
         "{\"a\\u0062\": 1, \"ab\": 5, \"q\": 3}", "ab", "5"},
    };
    runEdits(*this, "jsonc", "json", cases, ".json");
}

TEST_F(EditFolder, TomlGetConvertsValues) {
    // TOML has values that JSON lacks: nan is printed as null and a date as a string. Dotted keys
    // in inline tables open into nested objects, and the second [[a]], which has no entries, still
    // counts as {}. The jsonc command differs here, as it refuses Infinity with an error.
    writeFile(file("g.toml"), "f = nan\nd = 1979-05-27T07:32:00Z\nl = [ {x.y = 1}, [2, nan] ]\ni = { a = [1], b.c = 'd' }\n"
                              "[t]\nx = 1\nw = { k = [true] }\n[t.u]\ny = 'z'\n[[a]]\nb = 1\n[[a]]\n");
    struct Case {
        const char* key;
        const char* out;
    } cases[] = {{"f", "null\n"}, {"d", "\"1979-05-27T07:32:00Z\"\n"},
                 {"t", "{\"u\":{\"y\":\"z\"},\"w\":{\"k\":[true]},\"x\":1}\n"}, {"a", "[{\"b\":1},{}]\n"},
                 {"t.u.y", "\"z\"\n"}, {"l", "[{\"x\":{\"y\":1}},[2,null]]\n"}, {"i", "{\"a\":[1],\"b\":{\"c\":\"d\"}}\n"},
                 {"i.b", "{\"c\":\"d\"}\n"}, {"t.w.k", "[true]\n"}};
    for (const auto& c : cases) {
        auto o = run({"toml", "get", file("g.toml"), c.key});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.out, c.out) << c.key;
    }
}

TEST_F(EditFolder, FailuresSayWhyAndLeaveTheFileAlone) {
    writeFile(file("arr.json"), "[1]\n");
    writeFile(file("bad.json"), "{\"a\": }\n");
    writeFile(file("inf.json"), "{\"i\": Infinity}\n");
    writeFile(file("latin1.json"), "{\"a\": \"\xE9\"}\n");
    writeFile(file("t.toml"), "a = 1\n[tab]\nx = 1 # c\n");
    writeFile(file("bad.toml"), "a = \n");
    writeFile(file("inline.toml"), "t = {}\n");
    writeFile(file("rules.toml"), "x = [{ a = 1, a = 2 }]\n");
    writeFile(file("rules2.toml"), "[s]\nd = { e.f = 1, e = 2 }\n");
    // 101 parts are allowed for a key and 200 brackets for a value, as each is below 256. Only
    // their sum is too deep, so this reaches the check on both together.
    std::string longKey = "t";
    for (int i = 0; i < 100; ++i) {
        longKey += ".p";
    }
    // A folder under a file's name, to reach the refusal of anything that is not a regular file.
    fs::create_directories(dir / "folder.json");
    // With the value {bad, the file that holds an array is not mentioned: the value is parsed
    // before the file's content is judged. Columns count from 1, so in bad.json the missing value
    // is at 7, after six characters. In the last case the quote and 5,000 letters make 5,001
    // characters and the error is at 5,002; the quote counts towards the 100 shown, which leaves
    // 99 letters.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"jsonc", "set", file("arr.json"), "k", "1"}, file("arr.json") + " does not hold a JSON object"},
        {{"jsonc", "get", file("arr.json"), "k"}, file("arr.json") + " does not hold a JSON object"},
        {{"jsonc", "remove", file("bad.json"), "a"}, file("bad.json") + " is not valid JSON: expected a value at line 1, column 7"},
        {{"jsonc", "set", file("arr.json"), "k", "{bad"},
         "{bad is not a JSON value: parse error at line 1, column 2: syntax error while parsing object key - invalid "
         "literal; last read: '{b'; expected string literal"},
        {{"jsonc", "get", file("inf.json"), "i"}, "reading i in " + file("inf.json") + ": Infinity has no JSON form"},
        {{"jsonc", "set", file("latin1.json"), "k", "1"},
         "reading " + file("latin1.json") + ": stream did not contain valid UTF-8"},
        {{"jsonc", "get", file("folder.json"), "k"}, "reading " + file("folder.json") + ": not a regular file"},
        {{"toml", "get", file("t.toml"), "a.b"}, "a is not a table in " + file("t.toml") + " (key a.b)"},
        {{"toml", "set", file("t.toml"), "a.b", "1"}, "a is not a table in " + file("t.toml") + " (key a.b)"},
        {{"toml", "remove", file("t.toml"), "a.b.c"}, "a is not a table in " + file("t.toml") + " (key a.b.c)"},
        {{"toml", "set", file("t.toml"), "tab", "1"}, "tab in " + file("t.toml") + " is a table, not a value"},
        {{"toml", "set", file("t.toml"), "k", "null"}, "setting k in " + file("t.toml") + ": TOML has no null"},
        {{"toml", "set", file("t.toml"), "k", "[1, null]"}, "setting k in " + file("t.toml") + ": TOML has no null"},
        {{"toml", "set", file("bad.toml"), "k", "1"}, file("bad.toml") + " is not valid TOML: expected a value at line 1, column 5"},
        // Inline tables an edit does not reach still follow the table rules.
        {{"toml", "set", file("rules.toml"), "y", "1"},
         file("rules.toml") + " is not valid TOML: duplicate key a in an inline table at the top of the document"},
        {{"toml", "get", file("rules2.toml"), "k"},
         file("rules2.toml") + " is not valid TOML: duplicate key e in an inline table under [s]"},
        {{"toml", "set", file("t.toml"), "k", "nul"},
         "nul is not a JSON value: parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
         "last read: 'nul'"},
        // Numbers beyond a double are JSON text without a value.
        {{"toml", "set", file("t.toml"), "k", "1e999"}, "setting k in " + file("t.toml") + ": 1e999 has no JSON form"},
        {{"jsonc", "set", file("inf.json"), "k", "[1,-1e400]"},
         "setting k in " + file("inf.json") + ": -1e400 has no JSON form"},
        // In an inline table the new tables wrap the value: together too deep for the tree.
        {{"toml", "set", file("inline.toml"), longKey, std::string(200, '[') + std::string(200, ']')},
         "setting " + longKey.substr(0, 100) + "\u2026 in " + file("inline.toml") +
             ": the key and the value together are nested too deeply"},
        // Outside text of thousands of characters is cut in the error line.
        {{"toml", "get", file("t.toml"), std::string(5000, 'k') + "."},
         std::string(100, 'k') + "\u2026 is not a dotted TOML key"},
        {{"toml", "set", file("t.toml"), std::string(5000, 'a') + ".b", "null"},
         "setting " + std::string(100, 'a') + "\u2026 in " + file("t.toml") + ": TOML has no null"},
        {{"jsonc", "set", file("inf.json"), "k", "\"" + std::string(5000, 'v')},
         "\"" + std::string(99, 'v') + "\u2026 is not a JSON value: parse error at line 1, column 5002: syntax error while "
         "parsing value - invalid string: missing closing quote; last read: '\"" + std::string(99, 'v') + "\u2026'"},
    };
    for (const auto& c : cases) {
        // The file is the third argument in each case, after the kind and the verb.
        std::string before = readFile(c.args[2]);
        auto o = run(c.args);
        EXPECT_EQ(o.exitCode, 1) << c.message;
        EXPECT_EQ(o.err, "quillfen-runtimes: " + c.message + "\n");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(readFile(c.args[2]), before) << c.message;
    }
    // A value nested deeper than the trees take is refused, not a stack overflow.
    std::string deep = std::string(60000, '[') + std::string(60000, ']');
    // Neither file exists beforehand, so a refused set must not leave an empty or partial one
    // behind.
    for (auto [kind, name] : {std::pair{"jsonc", "deep.json"}, {"toml", "deep.toml"}}) {
        auto o = run({kind, "set", file(name), "k", deep});
        EXPECT_FALSE(fs::exists(file(name)));
        EXPECT_EQ(o.exitCode, 1) << kind;
        EXPECT_EQ(o.err, "quillfen-runtimes: setting k in " + file(name) + ": the value is nested more than 256 levels deep\n");
    }
    // The key is checked before the file is read.
    for (const char* key : {"", ".a", "a.", "a..b"}) {
        for (const char* verb : {"get", "remove"}) {
            // bad.toml does not parse, so a message about the key proves the order of the checks.
            // Each of these keys has an empty part: the whole of it, the first, the last or one in
            // the middle.
            auto o = run({"toml", verb, file("bad.toml"), key});
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_EQ(o.err, "quillfen-runtimes: " + std::string(key) + " is not a dotted TOML key\n");
        }
    }
    auto json = run({"--json", "toml", "set", file("t.toml"), "k", "null"});
    EXPECT_EQ(json.exitCode, 1);
    // Built with the JSON library, which writes names in sorted order, so event comes before
    // message as in the program's output.
    EXPECT_EQ(json.out, nlohmann::json({{"event", "error"}, {"message", "setting k in " + file("t.toml") + ": TOML has no null"}})
                                .dump() +
                            "\n");
}

// Joins copies of part with dots: dotted("a", 3) is "a.a.a". The first copy is there before the
// loop, so parts has to be at least 1.
std::string dotted(const std::string& part, size_t parts) {
    std::string key = part;
    for (size_t i = 1; i < parts; ++i) {
        key += "." + part;
    }
    return key;
}

// Keys of tens of thousands of parts, alone or under inline tables, are refused with a
// message instead of overflowing the stack, and no file is written.
TEST_F(EditFolder, DeeplyNestedTomlKeysAreRefused) {
    const std::string deep = dotted("a", 40000);
    // 200 inline tables, each under a key of 200 parts, make 40,000 levels. Neither the number of
    // tables nor the length of one key passes 256, so the depth has to be counted over both.
    std::string nestedInline = "t = ";
    for (int i = 0; i < 200; ++i) {
        nestedInline += "{ " + dotted("b", 200) + " = ";
    }
    nestedInline += "1" + std::string(200, '}') + "\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"header", "[" + deep + "]\nk = 1\n"},
        {"array-of-tables", "[[" + deep + "]]\nk = 1\n"},
        {"dotted", deep + " = 1\n"},
        {"inline-key", "t = { " + deep + " = 1 }\n"},
        {"inline-tables", nestedInline},
    };
    for (const auto& c : cases) {
        std::string path = file(std::string(c.name) + ".toml");
        writeFile(path, c.text);
        ino_t before = inodeOf(path);
        // The lists start with the verb. The path goes in after it and then the kind in front, so
        // {"set", "a.b", "1"} becomes toml, set, path, a.b, 1, and args[1] is the verb in the
        // messages below.
        for (std::vector<std::string> args : {std::vector<std::string>{"get", "a"}, {"set", "a.b", "1"}, {"remove", "a"}}) {
            args.insert(args.begin() + 1, path);
            args.insert(args.begin(), "toml");
            auto o = run(args);
            EXPECT_EQ(o.exitCode, 1) << c.name << " " << args[1] << ": " << o.err.substr(0, 300);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err.rfind("quillfen-runtimes: " + path + " is not valid TOML: nested too deeply", 0), 0u)
                << c.name << " " << args[1] << ": " << o.err.substr(0, 300);
            // The key of 40,000 parts is 79,999 characters long, so this bound shows that it is
            // not echoed whole.
            EXPECT_LT(o.err.size(), 400u) << c.name;
        }
        EXPECT_EQ(readFile(path), c.text) << c.name;
        // The same inode shows more than the same text does: the file was not even replaced by an
        // equal copy.
        EXPECT_EQ(inodeOf(path), before) << c.name;
    }
    // A key argument takes as many parts as a file may hold, and not one more.
    std::string most = file("most.toml");
    // Exactly 256 parts must work for writing and for reading the result back; the next key has
    // one more and is refused before a file is made.
    auto atLimit = run({"toml", "set", most, dotted("a", 256), "1"});
    EXPECT_EQ(atLimit.exitCode, 0) << atLimit.err;
    EXPECT_EQ(run({"toml", "get", most, dotted("a", 256)}).out, "1\n");
    auto over = run({"toml", "set", file("over.toml"), dotted("a", 257), "1"});
    EXPECT_EQ(over.exitCode, 1);
    // 50 parts with the dots between them are 99 characters and the next dot is the 100th, where
    // the text is cut.
    EXPECT_EQ(over.err, "quillfen-runtimes: " + dotted("a", 50) + ".\u2026 is nested too deeply: more than 256 parts\n");
    EXPECT_FALSE(fs::exists(file("over.toml")));
}

// A read-only file is not replaced behind its owner's back; a link that points nowhere
// yet has its target written and stays a link.
TEST_F(EditFolder, ReadOnlyFilesAreRefusedAndDanglingLinksFollowed) {
    // text is what the read-only file holds from the start; value is the whole file that set
    // creates at the end of the dangling link.
    for (auto [kind, name, text, value] : {std::tuple{"jsonc", "ro.json", "{\"a\": 1}\n", "{\n  \"k\": 2\n}\n"},
                                           {"toml", "ro.toml", "a = 1\n", "k = 2\n"}}) {
        std::string path = file(name);
        writeFile(path, text);
        // A rename needs write permission on the folder only, so the edit would go through here if
        // the file's own mode were not looked at.
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (std::vector<std::string> args : {std::vector<std::string>{"set", "k", "2"}, {"remove", "a"}}) {
            args.insert(args.begin() + 1, path);
            args.insert(args.begin(), kind);
            auto o = run(args);
            EXPECT_EQ(o.exitCode, 1) << kind << args[1];
            EXPECT_EQ(o.err, "quillfen-runtimes: " + path + " is read-only\n");
            EXPECT_EQ(readFile(path), text);
            EXPECT_EQ(modeOf(path), 0444u);
        }

        std::string link = file(std::string("dangling-") + name);
        std::string target = file(std::string("elsewhere/") + name);
        // The relative target is resolved from the link's folder. "elsewhere" does not exist yet,
        // so the program has to make that folder as well as the file.
        fs::create_symlink(fs::path("elsewhere") / name, link);
        auto o = run({kind, "set", link, "k", "2"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        // A rename onto the link's own path would have turned it into a plain file.
        EXPECT_TRUE(fs::is_symlink(link)) << kind;
        EXPECT_EQ(readFile(target), value);
        EXPECT_EQ(readFile(link), value);
        EXPECT_EQ(modeOf(target), 0644u);
    }
}

TEST_F(EditFolder, LinksAreFollowedAndModesKept) {
    for (auto [kind, name, text, value] : {std::tuple{"jsonc", "real.json", "{\"a\": 1}\n", "{\"a\": 1,\"k\": 2}\n"},
                                           {"toml", "real.toml", "a = 1\n", "a = 1\nk = 2\n"}}) {
        fs::create_directories(dir / "target");
        writeFile(file(std::string("target/") + name), text);
        // 0600 differs from the 0644 of newly created files, so a replacement that lost the old
        // mode would be noticed.
        fs::permissions(file(std::string("target/") + name), fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(dir / "links");
        // The link leads through "..", which is right only when resolved from the links folder and
        // not from the working directory.
        fs::create_symlink(fs::path("..") / "target" / name, file(std::string("links/") + name));
        auto o = run({kind, "set", file(std::string("links/") + name), "k", "2"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(fs::is_symlink(file(std::string("links/") + name)));
        EXPECT_EQ(readFile(file(std::string("target/") + name)), value);
        EXPECT_EQ(modeOf(file(std::string("target/") + name)), 0600u);
        std::vector<std::string> left;
        // Looks beside the real file and not beside the link: a rename has to stay within one file
        // system, so that is where a leftover would be.
        for (const auto& e : fs::directory_iterator(dir / "target")) {
            left.push_back(e.path().filename());
        }
        EXPECT_EQ(left.size(), 1u) << "no temporary file is left";
        // The next round uses the same folders and counts the entries in target again, so both
        // have to be gone.
        fs::remove_all(dir / "target");
        fs::remove_all(dir / "links");
    }
}

TEST_F(EditFolder, AnUnwritableFolderFailsWithTheBareError) {
    fs::create_directories(dir / "locked");
    writeFile(file("locked/c.toml"), "a = 1\n");
    // Stays empty for an ordinary user; the program's path is then the first argument.
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        // Root writes anywhere: run as nobody, who may read but not write here.
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    // Mode 0555, set only after c.toml is in place, because an ordinary user could not create the
    // file afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // An existing file and a new one must fail alike. An ordinary user owns c.toml and could write
    // to it directly, but replacing it needs a new entry in the folder.
    for (const char* name : {"c.toml", "new.toml"}) {
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {programPath(), "toml", "set", file(std::string("locked/") + name), "k", "1"});
        auto o = Child(args).finish();
        EXPECT_EQ(o.exitCode, 1) << name;
        EXPECT_EQ(o.err, "quillfen-runtimes: Permission denied (os error 13)\n") << name;
    }
    // The failed edits must leave the old text whole and no started file behind.
    EXPECT_EQ(readFile(file("locked/c.toml")), "a = 1\n");
    EXPECT_FALSE(fs::exists(file("locked/new.toml")));
}

// Two writers of different keys at once: the folder lock makes each read-modify-rename
// wait for the other, so no change is lost.
TEST_F(EditFolder, ConcurrentSetsLoseNothing) {
    // The file does not exist at first, so the two writers also compete to create it.
    for (auto [kind, name, python] : {std::tuple{"toml", "c.toml", "toml"}, {"jsonc", "c.json", "json"}}) {
        std::string path = file(name);
        // QUILLFEN_EDIT_WRITER is a helper program named by the build. As the check below expects,
        // a writer with prefix "a" leaves the keys a1 to a200, each holding its own number.
        auto writer = [&](const std::string& prefix) {
            return std::make_unique<Child>(std::vector<std::string>{QUILLFEN_EDIT_WRITER, kind, path, prefix});
        };
        // Both writers are started before either is waited for; finishing the first one earlier
        // would run them in turn and nothing would overlap.
        auto first = writer("a");
        auto second = writer("b");
        auto a = first->finish();
        auto b = second->finish();
        ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.out << b.err;
        // Expects 400 entries, a1 to a200 and b1 to b200. Comparing the whole document catches a
        // lost key, a wrong number and an extra entry alike, and a file damaged by overlapping
        // writes would not parse.
        std::string check = "import json,sys,tomllib\n"
                            "kind, path = sys.argv[1:3]\n"
                            "text = open(path, 'rb').read()\n"
                            "doc = tomllib.loads(text.decode()) if kind == 'toml' else json.loads(text)\n"
                            "want = {f'{p}{i}': i for p in 'ab' for i in range(1, 201)}\n"
                            "sys.exit(0 if doc == want else 1)\n";
        auto o = Child({"/usr/bin/python3", "-c", check, python, path}).finish();
        EXPECT_EQ(o.exitCode, 0) << kind << ": " << o.err;
    }
}

} // namespace
