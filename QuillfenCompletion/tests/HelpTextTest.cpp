/*
 * Feeds short hand-written help screens to the parser and compares the completion data that comes
 * back. One entry point returns a whole spec, or nothing when the text holds nothing usable; the
 * other returns the raw option rows next to the subcommands, which lets a test look at how lines
 * were joined. Expected values are complete ordered lists, so a lost row, an extra row or a
 * changed order fails a test. The tests share no state.
 */
#include "QuillfenCompletion/HelpText.hpp"

#include <gtest/gtest.h>

using namespace quillfen::completion;

namespace {

// Keeps one inner list per option, in spec order, so a single comparison checks which spellings
// were grouped together as well as their order.
std::vector<std::vector<std::string>> optionNames(const Subcommand& spec) {
    std::vector<std::vector<std::string>> out;
    for (const Option& o : spec.options) {
        out.push_back(o.info.names);
    }
    return out;
}

std::vector<std::vector<std::string>> subcommandNames(const Subcommand& spec) {
    std::vector<std::vector<std::string>> out;
    for (const Subcommand& s : spec.subcommands) {
        out.push_back(s.info.names);
    }
    return out;
}

} // namespace

// The row "-?, -h" adds no option. The tab-separated row is still read as -t, and the CRLF at its
// end does no harm. With options but no subcommands the spec gets one argument, named "file" in
// lower case although the usage line writes FILE.
TEST(HelpText, OptionsOnlyGetTheFileArgument) {
    std::string help = "Usage: tool [options] FILE\n"
                       "\n"
                       "Options:\n"
                       "  -h, --help     Show help\n"
                       "  -o FILE        Write to FILE\n"
                       "  --long-one\n"
                       "        explained on the next line\n"
                       "        and the one after\n"
                       "  -?, -h     Show help again\n"
                       "\t-t\tTabbed  Tab described\r\n"
                       "                   too deep to start a row\n";
    auto spec = HelpText::spec("tool", help);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(optionNames(*spec), (std::vector<std::vector<std::string>>{{"-h", "--help"}, {"-o"}, {"--long-one"}, {"-t"}}));
    EXPECT_EQ(spec->options[0].info.description, "Show help");
    EXPECT_EQ(spec->options[1].args.at(0).name, "FILE");
    EXPECT_EQ(spec->options[1].args.at(0).paths, PathFilter::allFiles());
    EXPECT_EQ(spec->options[1].info.description, "Write to FILE");
    EXPECT_EQ(spec->options[2].info.description, "explained on the next line and the one after");
    ASSERT_EQ(spec->args.size(), 1u);
    EXPECT_EQ(spec->args[0].name, "file");
    EXPECT_TRUE(spec->subcommands.empty());
}

// Text starts at column 13 in both rows. A line indented by 13 continues the row above even if it
// begins with a dash, so "-b at the column" becomes body text, while "-c" at column 6 starts a new
// row.
TEST(HelpText, DeeperLinesAndColumns) {
    std::string help = "Options:\n"
                       "  -a         First line\n"
                       "             -b at the column continues\n"
                       "      -c     left of the column starts a row\n"
                       "             - see below\n";
    auto [entries, subs] = HelpText::parse(help, "t");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].term, "-a");
    EXPECT_EQ(entries[0].body, "First line -b at the column continues");
    EXPECT_TRUE(entries[0].termOnly);
    EXPECT_EQ(entries[1].term, "-c");
    EXPECT_EQ(entries[1].body, "left of the column starts a row - see below");
    EXPECT_TRUE(subs.empty());

    // A blank line ends the row; a later deeper line is not attached.
    auto [e2, s2] = HelpText::parse("Options:\n  -x   One\n\n      more\n", "t");
    ASSERT_EQ(e2.size(), 1u);
    EXPECT_EQ(e2[0].body, "One");
}

TEST(HelpText, CommandSections) {
    // Rows count as commands only between the commands heading and the next heading, so the first
    // "add" and "later" are left out. For a repeated name the first row wins: "add" keeps "Add a
    // file".
    std::string help = "add      Add before any heading (ignored)\n"
                       "Available Commands:\n"
                       "  add      Add a file\n"
                       "  rm, remove   Remove a file\n"
                       "  add      Taken again\n"
                       "  group\n"
                       "    inner    Skipped nested command\n"
                       "    deeper   Also skipped\n"
                       "  run <NAME> [ARGS]   Run a thing\n"
                       "  Options  Not a command name\n"
                       "Options:\n"
                       "  later    Outside the section\n"
                       "  -v       Verbose\n";
    auto spec = HelpText::spec("tool", help);
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(subcommandNames(*spec),
              (std::vector<std::vector<std::string>>{{"add"}, {"rm", "remove"}, {"group"}, {"run"}}));
    EXPECT_EQ(spec->subcommands[0].info.description, "Add a file");
    // Lines indented deeper than "group" are skipped as nested commands; they are not joined to it
    // as a description.
    EXPECT_EQ(spec->subcommands[2].info.description, std::nullopt);
    EXPECT_EQ(spec->subcommands[3].info.description, "Run a thing");
    EXPECT_TRUE(spec->args.empty());
    EXPECT_EQ(optionNames(*spec), (std::vector<std::vector<std::string>>{{"-v"}}));
}

TEST(HelpText, ProgramNamePrefixesAndHeadings) {
    // The spec is asked for under the name "x" while the rows begin with "tool", so the leading
    // word is dropped without matching the requested name.
    auto spec = HelpText::spec("x", "Commands:\n  tool add    Add\n  tool rm     Remove\n");
    ASSERT_TRUE(spec.has_value());
    EXPECT_EQ(subcommandNames(*spec), (std::vector<std::vector<std::string>>{{"add"}, {"rm"}}));

    // These lines mention commands but must not open a section, or the indented "add" row below
    // them would become a subcommand.
    for (const char* heading : {"Usage commands:", "See the commands.", "Run 'x' commands", "Commands <x>",
                                "A very long heading that certainly mentions commands:"}) {
        auto [e, s] = HelpText::parse(std::string(heading) + "\n  add   Add\n", "x");
        EXPECT_TRUE(s.empty()) << heading;
    }
    // With single spaces there is no column to split at: "build FILE the project" is cut after the
    // upper-case placeholder. The heading here has no colon either.
    auto noColumn = HelpText::spec("x", "COMMANDS\n  build FILE the project\n");
    ASSERT_TRUE(noColumn.has_value());
    EXPECT_EQ(noColumn->subcommands.at(0).info.description, "the project");
    EXPECT_FALSE(HelpText::spec("x", "Nothing useful here.\n").has_value());

    // 205 distinct rows go in and 200 subcommands come out, so the cap cuts the list and does not
    // reject the text.
    std::string many = "Commands:\n";
    for (int i = 0; i < 205; ++i) {
        many += "  cmd" + std::to_string(i) + "   Do " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(HelpText::spec("x", many)->subcommands.size(), 200u);
}
