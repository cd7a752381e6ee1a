/*
 * Drives Theme::parse and Theme::jsonData with small JSON documents and compares the outcome
 * exactly. The builders wrap a fragment in an otherwise complete document, and messageOf turns the
 * result into one string: the error text, or "read" when parsing succeeds. Two tables run through
 * that path, one for the wording of the messages and one for the limits. The last two tests look
 * at the parsed values themselves and at the trip from theme to text and back. No state is shared
 * between cases, so each row can be read, moved or removed by itself.
 */
#include "QuillfenPrompt/Theme.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen::prompt {
namespace {

// A document with one line of one segment, and further top-level members.
std::string doc(const std::string& extra = "") {
    // The raw string stops before the closing brace so that extra can be spliced in as further
    // members. Pass members without braces around them: "time":1 gives
    // {"format":1,"name":"T","prompt":[["x"]],"time":1}. The comma is added only when extra is not
    // empty, because JSON does not allow a trailing comma.
    return R"({"format":1,"name":"T","prompt":[["x"]])" + (extra.empty() ? "" : "," + extra) + "}";
}
// A document whose one line holds the given segment.
std::string seg(const std::string& segment) { return R"({"format":1,"name":"T","prompt":[[)" + segment + "]]}"; }
// A document with the given prompt lines.
std::string lines(const std::string& prompt) { return R"({"format":1,"name":"T","prompt":)" + prompt + "}"; }

// Parses the bytes and reduces the outcome to one string, so that accepted and refused documents
// can sit in the same table. The theme itself is dropped. Only ThemeError is caught; an exception
// of another type leaves the function and fails the whole test instead of being compared as a
// message.
std::string messageOf(const std::string& bytes) {
    try {
        Theme::parse(bytes);
    } catch (const ThemeError& error) {
        return error.what();
    }
    // Stands for success in the tables. It must stay different from every error text, or a refusal
    // could pass as an accepted document.
    return "read";
}

// Joins n copies of a text, which may be longer than one byte: 64 copies of a four-byte character
// give 256 bytes. With n of 0 the result is empty.
std::string repeat(const std::string& text, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

// Segments nested so that the innermost parts list lies at the given depth.
std::string nested(int depth) {
    // The segment list of the prompt line counts as depth 1, so a depth of 1 needs no group and
    // gives the bare text segment.
    std::string segment = "\"x\"";
    // Wraps from the inside out, depth - 1 times. nested(3) runs for d = 3 and d = 2 and gives
    // {"parts":[{"parts":["x"]}]}, whose inner list is the third level after the line and the
    // outer group.
    for (int d = depth; d > 1; --d) {
        segment = R"({"parts":[)" + segment + "]}";
    }
    return segment;
}

// One table row: a complete document and the exact outcome of messageOf for it, which is either
// the full error text or "read".
struct Case {
    std::string document;
    std::string message;
};

// Messages are compared in full, so a change of wording or of the path in front of it must be made
// here too. Some rows hold two faults and thereby fix which one is reported. A "parts" that is not
// a list is named before the clash with "text", and of the unknown keys zeta and alpha, the one
// first in the alphabet is named although it comes second in the document.
TEST(ThemeReader, EveryMessageInReadingOrder) {
    // Shared ending of the colour messages. It begins with the colon, so a row puts only the path
    // of the member in front: theme.prompt[0][0].fg, or .bg.
    const std::string colorExpected =
        ": expected default, black, red, green, yellow, blue, magenta, cyan, white, bright-<name>, 0-255 or #rrggbb";
    // The first row is 256 * 1024 + 1 bytes of spaces, which is no JSON either, so it also shows
    // that the size comes first. A bare string at the top counts as invalid JSON, while a list is
    // valid but not an object. An optional member set to null is a wrong type, not a missing
    // member. Conditions lose one leading "!" before the lookup, so "!!ok" is reported as "!ok".
    // Unknown names and keys are cut to 40 characters in the message, as the rows with 50 letters
    // show.
    const std::vector<Case> cases{
        {repeat(" ", 262'145), "theme: larger than 256 KB"},
        {"", "theme: not valid JSON"},
        {"{\"format\":1,", "theme: not valid JSON"},
        {"\"fragment\"", "theme: not valid JSON"},
        {"[1]", "theme: expected an object"},
        {R"({"name":"T","prompt":[["x"]]})", "theme.format: missing (expected 1)"},
        {R"({"format":"1","name":"T","prompt":[["x"]]})", "theme.format: expected a whole number"},
        {R"({"format":true,"name":"T","prompt":[["x"]]})", "theme.format: expected a whole number"},
        {R"({"format":1.5,"name":"T","prompt":[["x"]]})", "theme.format: expected a whole number"},
        {R"({"format":2,"name":"T","prompt":[["x"]]})",
         "theme.format: 2 is not supported by this version of Quillfen (expected 1)"},
        {R"({"format":1,"name":3,"prompt":[["x"]]})", "theme.name: expected text"},
        {R"({"format":1,"name":"","prompt":[["x"]]})", "theme.name: missing, empty or longer than 64 characters"},
        {R"({"format":1,"prompt":[["x"]]})", "theme.name: missing, empty or longer than 64 characters"},
        {doc(R"("description":null)"), "theme.description: expected text"},
        {doc(R"("credit":[])"), "theme.credit: expected text"},
        {doc(R"("blank_line_before":1)"), "theme.blank_line_before: expected true or false"},
        {doc(R"("directory":[])"), "theme.directory: expected an object"},
        {doc(R"("directory":{"max_folders":21})"), "theme.directory.max_folders: expected a whole number from 0 to 20"},
        {doc(R"("directory":{"max_folders":-1})"), "theme.directory.max_folders: expected a whole number from 0 to 20"},
        {doc(R"("directory":{"from_repository":"yes"})"), "theme.directory.from_repository: expected true or false"},
        {doc(R"("directory":{"truncation_prefix":1})"), "theme.directory.truncation_prefix: expected text"},
        {doc(R"("directory":{"truncation_prefix":"123456789"})"),
         "theme.directory.truncation_prefix: longer than 8 characters, or has a control character"},
        {doc(R"("directory":{"truncation_prefix":"\u001b"})"),
         "theme.directory.truncation_prefix: longer than 8 characters, or has a control character"},
        {doc(R"("directory":{"zeta":1})"), "theme.directory: unknown key \"zeta\""},
        {doc(R"("duration":"2")"), "theme.duration: expected an object"},
        {doc(R"("duration":{"min_seconds":86401})"),
         "theme.duration.min_seconds: expected a whole number from 0 to 86400"},
        {doc(R"("duration":{"separator":false})"), "theme.duration.separator: expected text"},
        {doc(R"("duration":{"separator":"abcd"})"),
         "theme.duration.separator: longer than 3 characters, or has a control character"},
        {doc(R"("time":1)"), "theme.time: expected an object"},
        {doc(R"("time":{"format":5})"), "theme.time.format: expected text"},
        {doc(R"("time":{"format":""})"),
         "theme.time.format: expected a strftime format of letters, digits, spaces and % : . , / _ - (at most 40 "
         "characters)"},
        {doc(R"("time":{"format":"%H\t%M"})"),
         "theme.time.format: expected a strftime format of letters, digits, spaces and % : . , / _ - (at most 40 "
         "characters)"},
        {doc(R"("time":{"format":")" + repeat("H", 41) + "\"}"),
         "theme.time.format: expected a strftime format of letters, digits, spaces and % : . , / _ - (at most 40 "
         "characters)"},
        {doc(R"("time":{"format":"%H \u00e9"})"),
         "theme.time.format: expected a strftime format of letters, digits, spaces and % : . , / _ - (at most 40 "
         "characters)"},
        {doc(R"("powerline":true)"), "theme.powerline: expected an object"},
        {doc(R"("powerline":{"separator":">"})"), "theme.powerline: needs \"separator\" and \"right_separator\""},
        {doc(R"("powerline":{"separator":3,"right_separator":"<"})"), "theme.powerline.separator: expected an object"},
        {doc(R"("powerline":{"separator":">","right_separator":{"unicode":"<"}})"),
         "theme.powerline.right_separator: expected text, or an object with \"ascii\" and optionally \"unicode\" and "
         "\"nerd\""},
        {lines(R"({"a":1})"), "theme.prompt: expected a list"},
        {R"({"format":1,"name":"T"})", "theme.prompt: expected 1 to 4 lines, each a list of segments"},
        {lines("[]"), "theme.prompt: expected 1 to 4 lines, each a list of segments"},
        {lines(R"([[],[],[],[],[]])"), "theme.prompt: expected 1 to 4 lines, each a list of segments"},
        {lines(R"([["x"],"y"])"), "theme.prompt[1]: expected a list of segments"},
        {doc(R"("right":{})"), "theme.right: expected a list"},
        {doc(R"("right_first_line":"x")"), "theme.right_first_line: expected a list"},
        {doc(R"("continuation":1)"), "theme.continuation: expected a list"},
        {doc(R"("transient":null)"), "theme.transient: expected a list"},
        {seg("3"), "theme.prompt[0][0]: expected an object"},
        {seg("{}"), "theme.prompt[0][0]: needs either \"text\" or a non-empty \"parts\""},
        {seg(R"({"parts":[]})"), "theme.prompt[0][0]: needs either \"text\" or a non-empty \"parts\""},
        {seg(R"({"text":"a","parts":["b"]})"), "theme.prompt[0][0]: needs either \"text\" or a non-empty \"parts\""},
        {seg(R"({"text":"a","parts":"b"})"), "theme.prompt[0][0].parts: expected a list"},
        {seg(R"({"text":"a","when":[]})"), "theme.prompt[0][0].when: expected a name or a list of names"},
        {seg(R"({"text":"a","when":[1]})"), "theme.prompt[0][0].when: expected a name or a list of names"},
        {seg(R"({"text":"a","when_any":7})"), "theme.prompt[0][0].when_any: expected a name or a list of names"},
        {seg(R"({"text":"a","when":"!dir"})"), "theme.prompt[0][0].when: \"dir\" always has a value"},
        {seg(R"({"text":"a","when":["ok","time"]})"), "theme.prompt[0][0].when: \"time\" always has a value"},
        {seg(R"({"text":"a","when":"!!ok"})"), "theme.prompt[0][0].when: unknown name \"!ok\""},
        {seg(R"({"text":"a","when_any":"Dir"})"), "theme.prompt[0][0].when_any: unknown name \"Dir\""},
        {seg(R"({"text":"a","when":")" + repeat("n", 50) + "\"}"),
         "theme.prompt[0][0].when: unknown name \"" + repeat("n", 40) + "\""},
        {seg(R"({"text":"a","when_command":"git lfs"})"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {seg(R"({"text":"a","when_command":["git",1]})"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {seg(R"({"text":"a","when_command":[]})"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {seg(R"({"text":"a","when_command":[""]})"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {seg(R"({"text":"a","fg":"pink"})"), "theme.prompt[0][0].fg" + colorExpected},
        {seg(R"({"text":"a","fg":256})"), "theme.prompt[0][0].fg" + colorExpected},
        {seg(R"({"text":"a","fg":1.5})"), "theme.prompt[0][0].fg" + colorExpected},
        {seg(R"({"text":"a","bg":"#fff"})"), "theme.prompt[0][0].bg" + colorExpected},
        {seg(R"({"text":"a","bold":"yes"})"), "theme.prompt[0][0].bold: expected true or false"},
        {seg(R"({"text":"a","dim":0})"), "theme.prompt[0][0].dim: expected true or false"},
        {seg(R"({"text":"a","italic":null})"), "theme.prompt[0][0].italic: expected true or false"},
        {seg(R"({"text":"a","underline":1})"), "theme.prompt[0][0].underline: expected true or false"},
        {seg(R"({"text":"a","zeta":1,"alpha":2})"), "theme.prompt[0][0]: unknown key \"alpha\""},
        {seg(R"({"parts":["a"],"bold":true})"),
         "theme.prompt[0][0]: a group (\"parts\") has no style of its own; style its parts"},
        {seg(R"({"parts":["a"],"fg":"default"})"),
         "theme.prompt[0][0]: a group (\"parts\") has no style of its own; style its parts"},
        {seg(R"({"parts":["a",{"text":"b","fg":"x"}]})"),
         "theme.prompt[0][0].parts[1].fg" + colorExpected},
        {seg(R"({"text":true})"), "theme.prompt[0][0].text: expected an object"},
        {seg(R"({"text":{"ascii":1}})"), "theme.prompt[0][0].text.ascii: expected text"},
        {seg(R"({"text":{"ascii":"a","nerd":2}})"), "theme.prompt[0][0].text.nerd: expected text"},
        {seg(R"({"text":{"ascii":"a","unicode":[]}})"), "theme.prompt[0][0].text.unicode: expected text"},
        {seg(R"({"text":{"nerd":"a"}})"),
         "theme.prompt[0][0].text: expected text, or an object with \"ascii\" and optionally \"unicode\" and "
         "\"nerd\""},
        {seg(R"({"text":{"ascii":"a","emoji":"b"}})"), "theme.prompt[0][0].text: unknown key \"emoji\""},
        {seg(R"("a\tb")"),
         "theme.prompt[0][0]: contains a control character (use separate lines in \"prompt\" for a line break)"},
        {seg(R"({"text":{"ascii":"a","unicode":"\n"}})"),
         "theme.prompt[0][0].text.unicode: contains a control character (use separate lines in \"prompt\" for a "
         "line break)"},
        {seg(R"({"text":{"ascii":"a\u0085"}})"),
         "theme.prompt[0][0].text.ascii: contains a control character (use separate lines in \"prompt\" for a line "
         "break)"},
        {seg("\"" + repeat("a", 501) + "\""), "theme.prompt[0][0]: longer than 500 characters"},
        {seg(R"({"text":{"ascii":"a","nerd":")" + repeat("b", 501) + "\"}}"),
         "theme.prompt[0][0].text.nerd: longer than 500 characters"},
        {doc(R"("zeta":1,"alpha":2)"), "theme: unknown key \"alpha\""},
        {doc("\"" + repeat("k", 50) + "\":1"), "theme: unknown key \"" + repeat("k", 40) + "\""},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every row that differs.
    for (const auto& c : cases) {
        // The document is printed to tell which row failed. It is cut to 200 bytes because the
        // oversized row would otherwise fill the output with spaces.
        EXPECT_EQ(messageOf(c.document), c.message) << c.document.substr(0, 200);
    }
}

// Tests the limits mostly in pairs: the largest value that still reads, then one more. The "read"
// rows matter as much as the refusals, since a limit that was one too strict would pass a test
// made of refusals alone.
TEST(ThemeReader, LimitsHoldAtTheBoundaryAndFailOnePast) {
    // Tells a count of characters from a count of bytes. Sixty-four of these are 256 bytes and
    // must still fit a name limited to 64 characters; with plain letters both ways of counting
    // would agree.
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, four bytes
    // Gives n text segments separated by commas, without the brackets, so that callers can place
    // them in a prompt line or in "right". listOf(2) gives "s","s".
    auto listOf = [](size_t n) {
        std::string list;
        for (size_t i = 0; i < n; ++i) {
            // The comma goes in front of each item but the first, which keeps the list free of a
            // trailing comma.
            list += (i ? ",\"s\"" : "\"s\"");
        }
        return list;
    };
    // Exactly 256 KB of document, padding in the description.
    std::string padded = doc(R"("description":"")");
    // The search finds the empty description together with the closing brace, and + 1 is the place
    // between its two quotes. The document has 57 bytes before this, so 262,087 letters go in and
    // the total is 262,144.
    padded.insert(padded.find("\"\"}") + 1, std::string(262'144 - padded.size(), 'd'));
    // Stops the test if the padding is off, since the first row would then no longer stand at the
    // limit.
    ASSERT_EQ(padded.size(), 262'144u);

    // Each row breaks at most one limit. Depth 6 reads and depth 7 does not: nested(7) makes six
    // groups inside the line, and the path names five parts[0] before the list that is one too
    // deep. The last row shows that a line without segments is accepted, so the limit of four
    // lines counts lines and not their content.
    const std::vector<Case> cases{
        {padded, "read"},
        {R"({"format":1,"name":")" + repeat(emoji, 64) + R"(","prompt":[["x"]]})", "read"},
        {R"({"format":1,"name":")" + repeat(emoji, 65) + R"(","prompt":[["x"]]})",
         "theme.name: missing, empty or longer than 64 characters"},
        {lines("[[" + listOf(100) + "]]"), "read"},
        {lines("[[" + listOf(101) + "]]"), "theme.prompt[0]: more than 100 segments"},
        {doc(R"("right":[)" + listOf(101) + "]"), "theme.right: more than 100 segments"},
        {seg(nested(6)), "read"},
        {seg(nested(7)),
         "theme.prompt[0][0].parts[0].parts[0].parts[0].parts[0].parts[0].parts: groups nested deeper than 6"},
        {seg("\"" + repeat(emoji, 500) + "\""), "read"},
        {seg("\"" + repeat(emoji, 501) + "\""), "theme.prompt[0][0]: longer than 500 characters"},
        {seg(R"({"text":"a","when_command":[)" + [] {
             // Called on the spot to build the list c0 to c29: thirty names, the most that
             // when_command takes. The names are short, so the limit of 40 characters for a single
             // name plays no part.
             std::string names;
             for (int i = 0; i < 30; ++i) {
                 names += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
             }
             return names;
         }() + "]}"),
         "read"},
        {seg(R"({"text":"a","when_command":[)" + [] {
             // The same list with one name more, c0 to c30. Only the number of names differs from
             // the row above, so the refusal can come from nothing else.
             std::string names;
             for (int i = 0; i < 31; ++i) {
                 names += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
             }
             return names;
         }() + "]}"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {seg(R"({"text":"a","when_command":")" + repeat("g", 40) + "\"}"), "read"},
        {seg(R"({"text":"a","when_command":")" + repeat("g", 41) + "\"}"),
         "theme.prompt[0][0].when_command: expected command names (letters, digits and . _ + -; at most 30)"},
        {doc(R"("directory":{"max_folders":20,"truncation_prefix":"12345678"})"), "read"},
        {doc(R"("duration":{"min_seconds":86400,"separator":"abc"})"), "read"},
        {doc(R"("time":{"format":")" + repeat("H", 40) + "\"}"), "read"},
        {lines(R"([[],[],[],[]])"), "read"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf(c.document), c.message) << c.document.substr(0, 120);
    }
    // The size is checked before the JSON, so broken JSON past the limit names the size.
    EXPECT_EQ(messageOf("{" + std::string(262'144, ' ')), "theme: larger than 256 KB");
}

// Uses the less common spellings on purpose and checks that they end in the same values as the
// usual ones. Members left out of an object must get their defaults one by one, not only when the
// whole object is absent.
TEST(ThemeReader, ReadsWhatTheDocumentSaysAndDefaultsTheRest) {
    // The format is written as 1.0, which counts as a whole number, while 1.5 in the message table
    // does not. "when" and "when_command" hold a single name in place of a list, and the colours
    // mix upper and lower case, numbers and numbers in quotes.
    Theme theme = Theme::parse(R"({
        "format": 1.0, "name": "Full", "description": "d", "credit": "c", "blank_line_before": true,
        "directory": {}, "duration": {"separator": " "}, "time": {"format": "%H:%M"},
        "powerline": {"separator": "", "right_separator": {"ascii": "<", "nerd": "\ue0b2"}},
        "prompt": [["plain", {"text": "plain"}],
                   [{"parts": [{"text": "{dir}", "fg": "BRIGHT-red", "bg": 208, "bold": true}], "when": "!ok",
                     "when_any": ["git_branch", "dir_head"], "when_command": "git-lfs"}]],
        "right": [{"text": "r", "fg": "208", "bg": "#FFaa00", "dim": true, "italic": true, "underline": true}]
    })");
    EXPECT_EQ(theme.name, "Full");
    // An empty object is the same as no object: every member keeps its default.
    EXPECT_EQ(theme.directory, Theme::Directory{});
    // Only the separator was given, so the 2 is the default for min_seconds.
    EXPECT_EQ(theme.duration, (Theme::Duration{2, " "}));
    EXPECT_EQ(theme.timeFormat, "%H:%M");
    ASSERT_TRUE(theme.powerline);
    // An empty separator is a value of its own. It is kept and does not make "powerline"
    // incomplete.
    EXPECT_EQ(theme.powerline->separator, Theme::GlyphText::plain(""));
    // The document gives no unicode form, so this level falls back to the ascii one. The nerd
    // level has its own text and uses it.
    EXPECT_EQ(theme.powerline->rightSeparator.text(GlyphLevel::unicode), "<");
    EXPECT_EQ(theme.powerline->rightSeparator.text(GlyphLevel::nerd), "\ue0b2");
    ASSERT_EQ(theme.prompt.size(), 2u);
    // A bare string is short for an object with only "text", so both must give equal segments.
    EXPECT_EQ(theme.prompt[0][0], theme.prompt[0][1]);
    const Theme::Segment& group = theme.prompt[1][0];
    // The "!" is taken off the name and kept as the flag of the condition: "!ok" becomes the
    // variable ok with true. The names under when_any have no "!" and carry false.
    EXPECT_EQ(group.when, (std::vector<Theme::Condition>{{ThemeVariable::ok, true}}));
    EXPECT_EQ(group.whenAny, (std::vector<Theme::Condition>{{ThemeVariable::gitBranch, false},
                                                            {ThemeVariable::dirHead, false}}));
    EXPECT_EQ(group.whenCommand, std::vector<std::string>{"git-lfs"});
    // Colour names are read without regard to case. Red is 1 in the terminal palette and the
    // bright colours start at 8, so bright red is 8 + 1 = 9.
    EXPECT_EQ(group.parts[0].style.fg, ThemeColor::indexed(9));
    EXPECT_EQ(group.parts[0].style.bg, ThemeColor::indexed(208));
    // "208" in quotes gives the same palette colour as the plain number 208 used for the group's
    // part.
    EXPECT_EQ(theme.right[0].style.fg, ThemeColor::indexed(208));
    // Hex digits may be in either case; #FFaa00 and #ffaa00 are one colour.
    EXPECT_EQ(theme.right[0].style.bg, ThemeColor::rgb("#ffaa00"));
    EXPECT_TRUE(theme.right[0].style.dim && theme.right[0].style.italic && theme.right[0].style.underline);
    // A text with a tab is refused, one of exactly 500 characters is not (tested above);
    // an empty theme text is accepted.
    EXPECT_EQ(messageOf(seg(R"({"text":"a","parts":[]})")), "read");
}

TEST(ThemeReader, WriterLeavesOutDefaultsAndReadsBackEqual) {
    // Built in code with only a name and a prompt, so everything else has its default and must not
    // appear in the text.
    Theme small;
    small.name = "Small";
    small.prompt = {{Theme::Segment{.text = Theme::GlyphText::plain("> ")}}};
    // Compares the whole text, which fixes the two-space indent, the spaces around the colon and
    // the order of the keys. A segment that has text and no style is written as a bare string.
    EXPECT_EQ(small.jsonData(), "{\n  \"format\" : 1,\n  \"name\" : \"Small\",\n  \"prompt\" : [\n    [\n      \"> \"\n    ]\n  ]\n}");
    EXPECT_EQ(Theme::parse(small.jsonData()), small);

    // Gives the optional members values so that a loss shows: a member which the writer drops
    // comes back with its default, and the two themes differ wherever the value was another one.
    const std::string full = R"({
        "format": 1, "name": "Full/one", "description": "d", "credit": "c", "blank_line_before": true,
        "directory": {"max_folders": 3, "from_repository": true, "truncation_prefix": "…/"},
        "duration": {"min_seconds": 0, "separator": ""}, "time": {"format": "%H:%M"},
        "powerline": {"separator": {"ascii": ">", "unicode": "▶"}, "right_separator": "<"},
        "prompt": [[{"text": "{dir}", "fg": "bright-red", "bg": "#ff8000", "bold": true, "dim": true}],
                   [{"parts": ["a", {"text": "b", "italic": true, "underline": true}], "when": ["!ok", "jobs"],
                     "when_any": "venv", "when_command": ["git", "make"]}]],
        "right_first_line": ["q"], "right": [{"text": "r", "fg": 208}], "continuation": [". "],
        "transient": [{"text": {"ascii": "$", "nerd": "\uf054"}, "fg": "default"}]
    })";
    Theme theme = Theme::parse(full);
    const std::string written = theme.jsonData();
    // Compares themes and not texts, because the writer uses its own spelling for some values and
    // need not repeat the source document.
    EXPECT_EQ(Theme::parse(written), theme);
    // Named colours come out as their palette number in quotes: bright-red is written as "9",
    // which the reader accepts again.
    EXPECT_NE(written.find("\"fg\" : \"9\""), std::string::npos) << written;
    // JSON allows a slash to be written with a backslash before it; the writer must leave it
    // plain.
    EXPECT_NE(written.find("\"Full/one\""), std::string::npos) << written;
    // Zero differs from the default of 2 and so has to be written. Were it treated as absent,
    // reading back would give 2.
    EXPECT_NE(written.find("\"min_seconds\" : 0"), std::string::npos) << written;
}

} // namespace
} // namespace quillfen::prompt
