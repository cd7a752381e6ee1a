/*
 * Writes makefiles into a temporary home and checks which targets are offered, with what
 * description and danger mark. The suggestions are flattened into small comparable rows, so order,
 * text and flag are checked in one comparison. Some tests ask the same object again after changing
 * files on disk, which checks that its earlier answer is not reused once a makefile or an include
 * has changed. The last test calls the two text helpers directly, with no files.
 */
#include "QuillfenCompletion/MakeTargets.hpp"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// The defaulted comparison covers all three fields, and the stream operator below lets a failed
// comparison print readable rows.
struct Row {
    std::string name;
    std::string description;
    bool dangerous = false;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name << "|" << r.description << "|" << r.dangerous;
}

// A missing description becomes "-", which keeps it apart from an empty one. Priority and kind are
// the same for all targets, so they are checked here and left out of the rows.
std::vector<Row> rows(const std::vector<SuggestionInfo>& list) {
    std::vector<Row> out;
    for (const auto& s : list) {
        out.push_back({s.names.at(0), s.description.value_or("-"), s.isDangerous});
        EXPECT_EQ(s.priority, 80);
        EXPECT_EQ(s.type, SuggestionKind::script);
    }
    return out;
}

// Sets access and modification time to a fixed second since the epoch, so a rewritten file differs
// in time even if both writes fall within one clock tick.
void bumpTime(const fs::path& p, long seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

} // namespace

TEST(MakeTargets, RulesCommentsGroupsAndDanger) {
    TempHome home;
    fs::path dir = home.root() / "proj";
    writeFile(dir / "Makefile",
              "VAR = 1\n"
              "OTHER := $(VAR)\n"
              "X ::= y\n"
              "Y ?= z\n"
              ".PHONY: build test\n"
              "build: deps ## Build everything\n"
              "\t$(CC) -o x\n"
              "# Run the\n"
              "## test suite\n"
              "test: build\n"
              "# dropped by the blank line\n"
              "\n"
              "lint:\n"
              "# kept across a recipe line\n"
              "\techo\n"
              "fmt:\n"
              "##@ Deploy\n"
              "deploy: ## [PROD] Ship it\n"
              "stage: ## [Caution]\n"
              "plain:\n"
              "##@\n"
              "after: ## later [prod] is fine\n"
              "a b c&: ; @echo inline\n"
              "dbl:: x\n"
              "%.o: %.c\n"
              "$(OUT): x\n"
              "out/$(NAME).txt: x\n"
              "obj/$(dir:a=b): x\n"
              "tgt: CFLAGS = -O2\n"
              "lint: ## Lint sources\n"
              "build: ## second description ignored\n"
              "define TEMPLATE\n"
              "inside: x\n"
              "endef\n"
              "ifeq ($(A),1)\n"
              "yes:\n"
              "else\n"
              "no:\n"
              "endif\n"
              "multi: \\\n"
              "   dep ## continued\n"
              "export PATH\n");
    MakeTargets make;
    // Targets stand where they were first seen. "lint" has no text at first, since a blank line
    // dropped its comment, and takes "Lint sources" from its later rule without moving; "build"
    // already has a text and keeps it. After "##@ Deploy" the heading prefixes a description or
    // stands in for a missing one, until the bare "##@" clears it. A tag marks danger and is
    // removed only at the start of the text, so "later [prod] is fine" stays as written. Both
    // branches of the conditional count, but the body of "define" does not.
    std::vector<Row> expected = {
        {"build", "Build everything"},
        {"test", "Run the test suite"},
        {"lint", "Lint sources"},
        {"fmt", "kept across a recipe line"},
        {"deploy", "Deploy · Ship it", true},
        {"stage", "Deploy", true},
        {"plain", "Deploy"},
        {"after", "later [prod] is fine"},
        {"a", "-"},
        {"b", "-"},
        {"c", "-"},
        {"dbl", "-"},
        {"yes", "-"},
        {"no", "-"},
        {"multi", "continued"},
    };
    EXPECT_EQ(rows(make.targets(dir.string())), expected);
}

TEST(MakeTargets, MakefileChoiceAndRelativeFolders) {
    TempHome home;
    fs::path dir = home.root() / "p";
    writeFile(dir / "Makefile", "fromMakefile:\n");
    MakeTargets make;
    EXPECT_EQ(rows(make.targets(dir.string())), (std::vector<Row>{{"fromMakefile", "-"}}));
    // The new file takes precedence over Makefile, and the object notices it although it has
    // already answered for this folder.
    writeFile(dir / "GNUmakefile", "fromGNU:\n");
    EXPECT_EQ(rows(make.targets(dir.string())), (std::vector<Row>{{"fromGNU", "-"}}));
    // A relative folder gives an empty list, as does a folder that was never created.
    EXPECT_TRUE(make.targets("p").empty());
    EXPECT_TRUE(make.targets((home.root() / "empty").string()).empty());
}

TEST(MakeTargets, IncludesAndTheirStamps) {
    TempHome home;
    fs::path dir = home.root() / "p";
    // Of these six words only common.mk and missing.mk are followed. The absolute, home-relative,
    // variable and wildcard forms are skipped and use up none of the sixteen places.
    std::string makefile = "first:\ninclude common.mk missing.mk /abs.mk ~/x.mk $(V).mk *.mk\nlast:\n";
    for (int i = 0; i < 17; ++i) {
        makefile += "-include many" + std::to_string(i) + ".mk\n";
        writeFile(dir / ("many" + std::to_string(i) + ".mk"), "many" + std::to_string(i) + ":\n");
    }
    writeFile(dir / "Makefile", makefile);
    writeFile(dir / "common.mk", "## Shared\nshared:\ninclude nested.mk\n");
    writeFile(dir / "nested.mk", "nested:\n");
    MakeTargets make;
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& s : make.targets(dir.string())) {
            out.push_back(s.names[0]);
        }
        return out;
    };
    // "shared" sits between "first" and "last" because an include's targets are inserted where its
    // line stands. "nested" is absent: includes inside an included file are not followed.
    std::vector<std::string> expected = {"first", "shared", "last"};
    // common.mk and missing.mk count as two of the sixteen followed includes.
    for (int i = 0; i < 14; ++i) {
        // Sixteen places less two leave fourteen, so many0 to many13 appear and many14 to many16
        // fall past the limit.
        expected.push_back("many" + std::to_string(i));
    }
    EXPECT_EQ(names(), expected);

    // Touching an included file, or creating a missing include, is noticed.
    writeFile(dir / "common.mk", "shared2:\n");
    bumpTime(dir / "common.mk", 1234);
    expected[1] = "shared2";
    EXPECT_EQ(names(), expected);
    writeFile(dir / "missing.mk", "appeared:\n");
    // Index 2 is right after "shared2", the place of missing.mk on the include line. That file
    // already held one of the sixteen places, so the many entries stay the same.
    expected.insert(expected.begin() + 2, "appeared");
    EXPECT_EQ(names(), expected);
}

TEST(MakeTargets, LogicalLinesAndRuleColon) {
    // A single backslash joins the next line, while the pair after "b" is literal and ends the
    // line. The CR before a line feed is removed, and so is a lone backslash at the end of the
    // text.
    EXPECT_EQ(MakeTargets::logicalLines("a \\\n  b\\\\\nc\r\nd\\"),
              (std::vector<std::string>{"a  b\\\\", "c", "d"}));
    // Colons inside a variable reference are passed over: in "a$(x:y)b: c" the one at index 4 is
    // skipped and the one at 8 found. A bare parenthesis opens no reference, so "a(b: c" gives 3.
    EXPECT_EQ(MakeTargets::ruleColon("a$(x:y)b: c"), 8u);
    EXPECT_EQ(MakeTargets::ruleColon("a${x:y}: c"), 7u);
    EXPECT_EQ(MakeTargets::ruleColon("a(b: c"), 3u);
    EXPECT_EQ(MakeTargets::ruleColon("$(a (b: c)"), std::string_view::npos);
}
