/*
 * Checks the steps from a manual page's HTML to completion options, one step at a time. HTML is
 * cut into entries of term and body, a term is split into flag names, argument and separator, a
 * body is shortened to a description, and a list of entries is merged into options. Separate tests
 * cover the two ways a page can go wrong at run time: input that takes too long to scan, and a
 * page read on a worker thread while the process is exiting.
 */
#include "QuillfenCompletion/ManPageParser.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace quillfen::completion;
using Entry = ManPageParser::Entry;
using Term = ManPageParser::Term;

namespace quillfen::completion {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace that
// encloses Entry; in the unnamed namespace below, failures would print raw bytes.
inline void PrintTo(const Entry& e, std::ostream* os) { *os << "{" << e.term << " | " << e.body << " | " << e.termOnly << "}"; }
} // namespace quillfen::completion

namespace {

std::vector<std::vector<std::string>> optionNames(const std::vector<Option>& options) {
    std::vector<std::vector<std::string>> out;
    for (const Option& o : options) {
        out.push_back(o.info.names);
    }
    return out;
}

} // namespace

TEST(ManPageParser, EntriesFromTheFourShapesInDocumentOrder) {
    // The first paragraph yields two entries: one takes the indented block after it as body, the
    // other splits the paragraph itself after its flag and argument. The list item mixes term and
    // text in one string, which is why its last field is false. Tag names match in either case,
    // and the final DD needs no closing tag.
    std::string html = R"(<p class="Pp"><code class="Fl">-z</code> <var class="Ar">n</var> Zap things.</p>
<div class="Bd-indent">indented body</div>
<dl class="Bl-tag">
  <dt id="v"><a class="permalink" href="#v"><code class="Fl">-v</code></a>,
    <code class="Fl">--verbose</code></dt>
  <dd>Be verbose. Print more.</dd>
</dl>
<ul><li>-a Show &amp; all</li></ul>
<DT>upper</DT><DD>case)";
    std::vector<Entry> expected = {
        {"-z n Zap things.", "indented body", true},
        {"-z n", "Zap things.", true},
        {"-v, --verbose", "Be verbose. Print more.", true},
        {"-a Show & all", "", false},
        {"upper", "case", true},
    };
    EXPECT_EQ(ManPageParser::entries(html), expected);
}

TEST(ManPageParser, PlainTextAndEntities) {
    struct Case {
        const char* html;
        const char* text;
    };
    // An entity that can't be read stays as typed, while a readable number that is no usable
    // character vanishes: &#0;, the surrogate D800 and 110000, which is past the Unicode range. A
    // tab given as a number is dropped too, but a line feed becomes a space. A plus sign before
    // the digits is accepted, so &#+65; gives "A".
    std::vector<Case> cases = {
        {"<b>a</b>  b\n\tc", "a b c"},
        {"&lt;file&gt;", "<file>"},
        {"&#x2014;", "\xE2\x80\x94"},
        {"a&#9;b&#0;c", "abc"},
        {"a&#10;b", "a b"},
        {"&bogus;", "&bogus;"},
        {"&abcdefghijkl", "&abcdefghijkl"},
        {"&abcdefghij;", "&abcdefghij;"},
        {"x &amp", "x &amp"},
        {"&#xD800;&#x110000;&#+65;&#x+41;&#xZZ;", "AA&#xZZ;"},
        {"a&nbsp;b&#xA0;c", "a b c"},
        {"&quot;&apos;", "\"'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ManPageParser::plainText(c.html), c.text) << c.html;
    }
}

TEST(ManPageParser, Terms) {
    struct Case {
        const char* text;
        bool termOnly;
        std::optional<Term> expected;
    };
    // The flag decides how a bare lower-case word is read: "-o file" has the argument "file" when
    // the string is a term alone, but the description "file" when text may follow. Upper-case or
    // bracketed words count as arguments either way. For a term alone, words after the argument
    // are discarded, as with "-I <dir> extra". One unusable name rejects the whole term, so "-?,
    // -h" gives nothing, not -h.
    std::vector<Case> cases = {
        {"-o file", true, Term{{"-o"}, "file", false, std::nullopt, ""}},
        {"-o file", false, Term{{"-o"}, std::nullopt, false, std::nullopt, "file"}},
        {"--color[=WHEN]", true, Term{{"--color"}, "WHEN", true, "=", ""}},
        {"--output=FILE", true, Term{{"--output"}, "FILE", false, "=", ""}},
        {"-n[num]", true, Term{{"-n"}, "num", true, std::nullopt, ""}},
        {"--include=PATTERN...", true, Term{{"--include"}, "PATTERN", false, "=", ""}},
        {"-x,--extra", true, Term{{"-x", "--extra"}, std::nullopt, false, std::nullopt, ""}},
        {"-?, -h", true, std::nullopt},
        {"-a Show all entries", false, Term{{"-a"}, std::nullopt, false, std::nullopt, "Show all entries"}},
        {"-f FILE Read from FILE", false, Term{{"-f"}, "FILE", false, std::nullopt, "Read from FILE"}},
        {"-v: be loud", false, Term{{"-v"}, std::nullopt, false, std::nullopt, "be loud"}},
        {"-s | --size [<n>]", false, Term{{"-s", "--size"}, "n", true, std::nullopt, ""}},
        {"-I <dir> extra", true, Term{{"-I"}, "dir", false, std::nullopt, ""}},
        {"--- nope", true, std::nullopt},
        {"plain words", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ManPageParser::parseTerm(c.text, c.termOnly), c.expected) << c.text;
    }
}

TEST(ManPageParser, Descriptions) {
    EXPECT_EQ(ManPageParser::cleanDescription("Be verbose. Print more."), "Be verbose.");
    // Leading dashes, colons and spaces are stripped. The stop in "e.g." is followed by a
    // lower-case word and does not end the sentence; the one before "2" does.
    EXPECT_EQ(ManPageParser::cleanDescription(" - : \xE2\x80\x94 Use e.g. this. 2 more"), "Use e.g. this.");
    EXPECT_EQ(ManPageParser::cleanDescription("Ends with a dot."), "Ends with a dot.");
    EXPECT_EQ(ManPageParser::cleanDescription("   "), std::nullopt);
    EXPECT_EQ(ManPageParser::cleanDescription("-"), std::nullopt);
    std::string longText;
    // Forty times "word " is exactly 200 characters, with spaces at 4, 9 and so on up to 154 and
    // 159. Keeping 159 characters covers indexes 0 to 158, so the last usable space is at 154.
    while (longText.size() < 200) {
        longText += "word ";
    }
    longText.resize(200);
    auto cut = ManPageParser::cleanDescription(longText);
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(cut->ends_with("\xE2\x80\xA6"));
    EXPECT_EQ(*cut, longText.substr(0, 154) + "\xE2\x80\xA6"); // cut back to the space before 159
    // Without a space the cut falls at 159, and the ellipsis brings the result to 160 characters.
    // A text of exactly 160 therefore passes untouched.
    EXPECT_EQ(ManPageParser::cleanDescription(std::string(200, 'x')), std::string(159, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(ManPageParser::cleanDescription(std::string(160, 'x')), std::string(160, 'x'));
}

TEST(ManPageParser, OptionsMergeFullerForms) {
    // A later entry with more names replaces the shorter one but keeps its place, so -v stays
    // first and takes "Long form.". A later entry with fewer names, like the second -q, is
    // dropped.
    std::vector<Entry> entries = {
        {"-v", "Short form.", true},
        {"-v, --verbose", "Long form.", true},
        {"-q, --quiet", "Quiet.", true},
        {"-q", "Dropped.", true},
        {"-d DIRECTORY", "Into.", true},
        {"-p pathname", "", true},
        {"-e PATTERN", "", true},
        {"--color[=WHEN]", "Colour.", true},
    };
    std::vector<Option> options = ManPageParser::options(entries);
    EXPECT_EQ(optionNames(options), (std::vector<std::vector<std::string>>{
                                        {"-v", "--verbose"}, {"-q", "--quiet"}, {"-d"}, {"-p"}, {"-e"}, {"--color"}}));
    EXPECT_EQ(options[0].info.description, "Long form.");
    // The argument's name selects the path filter: DIRECTORY offers folders, pathname offers all
    // files, and PATTERN offers no paths at all.
    EXPECT_EQ(options[2].args.at(0).paths, PathFilter::foldersOnly());
    EXPECT_EQ(options[3].args.at(0).paths, PathFilter::allFiles());
    EXPECT_EQ(options[4].args.at(0).paths, std::nullopt);
    EXPECT_EQ(options[4].info.description, std::nullopt);
    EXPECT_TRUE(options[5].args.at(0).isOptional);
    EXPECT_EQ(options[5].requiredSeparator, "=");
    EXPECT_EQ(options[2].requiredSeparator, std::nullopt);

    std::vector<Entry> many;
    for (int i = 0; i < 600; ++i) {
        many.push_back({"--opt" + std::to_string(i), "x", true});
    }
    // 600 distinct options are cut to 500.
    EXPECT_EQ(ManPageParser::options(many).size(), 500u);
}

TEST(ManPageParser, FlagParagraphFollowedByABlockAddsNothingTwice) {
    std::string html = R"(<p class="Pp"><code class="Fl">-k</code></p><div class="Bd-indent">Keep it.</div>)";
    auto entries = ManPageParser::entries(html);
    // The paragraph gives one entry with the block as its body and one on its own. Both name -k,
    // so merging has to leave a single option that keeps the text.
    ASSERT_EQ(entries.size(), 2u);
    auto options = ManPageParser::options(entries);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].info.description, "Keep it.");
}

TEST(ManPageParser, RunawayPageGivesNoEntries) {
    // Thousands of unclosed terms make the patterns rescan the rest of the page from
    // every one of them; the time limit turns that into "no entries".
    std::string html;
    // Six characters repeated 60000 times make a page of 360000 bytes without one closing tag.
    for (int i = 0; i < 60000; ++i) {
        html += "<dt>-x";
    }
    EXPECT_TRUE(ManPageParser::entries(html).empty());
}

// The app's workers may be reading a page when the process exits (the toolkit calls exit()
// when the X server goes away), and exit() destroys statics in the order they were made.
// A handler registered before the parser's first use runs after what that use made is
// destroyed: a page read by a worker from it must still parse.
TEST(ManPageParserDeathTest, AWorkerParsesAPageWhileTheProcessExits) {
    // In this style the child process starts the test binary afresh, so the parser's first use
    // there is the one inside the statement. A plain fork would inherit whatever earlier tests had
    // already set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The page string is constructed before the handler is registered, so it is still alive when
    // the handler runs. The exit codes tell failures apart: 4 means the first parse went wrong, 3
    // the worker's parse during exit. On success the 0 comes from the handler, which ends the
    // process at once.
    EXPECT_EXIT(
        {
            static const std::string page = "<dl><dt>-v</dt><dd>Be verbose.</dd></dl>";
            std::atexit([] {
                std::atomic<std::size_t> found{0};
                // The worker is joined before the count is read, so the local counter outlives the
                // thread that writes to it.
                std::thread worker([&found] { found = ManPageParser::entries(page).size(); });
                worker.join();
                ::_exit(found == 1 ? 0 : 3);
            });
            if (ManPageParser::entries(page).size() != 1) {
                ::_exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
