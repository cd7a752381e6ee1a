// The short-name card's texts: the status line for each verdict, when Apply is allowed,
// and the subtitle's example.
#include "QuillfenApp/SettingsWindowHost/ShortNameCard.hpp"

#include <gtest/gtest.h>

namespace quillfen::app {
namespace {

namespace sn = shell::ShortName;
using View = ShortNameStatus::View;

// statusLine and canApply take everything they need as arguments, so each state of the card is one
// table row, with no shell and no window.
TEST(ShortNameCardTexts, StatusLineApplyAndSubtitlePerState) {
    struct Case {
        const char* name;
        std::string draft;
        // The name the verdict was given for, which can lag behind the draft while the user types.
        // A verdict counts only when the two are equal: with draft "gi" and a verdict for "g", the
        // line still says it is checking gi.
        std::optional<std::string> checkedName;
        std::optional<sn::Check> result;
        // The short name in use now; empty means there is none.
        std::string stored;
        ShortNameStatus status;
    };
    const std::string warning = "exclamationmark.triangle.fill";
    const std::string check = "checkmark.circle.fill";
    // A rule's message arrives without capital or full stop and the line adds both, also for a
    // non-ASCII first letter: é becomes É. Several reasons for "taken" are joined with "; ". Rows
    // with View::error carry a symbol and a colour, green ones included, while loading and note
    // rows leave both empty.
    const std::vector<Case> cases{
        {"not checked yet", "g", std::nullopt, std::nullopt, "qf", {View::loading, "Checking whether g is free\u2026", "", ""}},
        {"verdict for another name", "gi", "g", sn::Free{}, "qf", {View::loading, "Checking whether gi is free\u2026", "", ""}},
        {"name without verdict", "g", "g", std::nullopt, "qf", {View::loading, "Checking whether g is free\u2026", "", ""}},
        {"breaks a rule", "quillfen", "quillfen", sn::Invalid{"quillfen is its full name already"}, "qf",
         {View::error, "Quillfen is its full name already.", warning, "orange"}},
        {"rule message", "a b", "a b", sn::Invalid{"use only letters, digits and . _ + -"}, "qf",
         {View::error, "Use only letters, digits and . _ + -.", warning, "orange"}},
        {"non-Latin first letter", "x", "x", sn::Invalid{"\u00e9crit"}, "qf", {View::error, "\u00c9crit.", warning, "orange"}},
        {"taken", "g", "g", sn::Taken{{"g is an alias for git", "g is /usr/bin/g"}}, "qf",
         {View::error, "g is taken: g is an alias for git; g is /usr/bin/g. That one would run instead; pick another name.",
          warning, "red"}},
        {"empty with none stored", "", "", sn::Free{}, "", {View::note, "Only quillfen.", "", ""}},
        {"empty with one stored", "", "", sn::Free{}, "qf", {View::note, "Apply to keep only quillfen.", "", ""}},
        {"the stored name", "qf", "qf", sn::Free{}, "qf", {View::error, "qf runs quillfen in new terminal tabs.", check, "green"}},
        {"free", "g", "g", sn::Free{}, "qf", {View::error, "g is free.", check, "green"}},
        {"unknown", "g", "g", sn::Unknown{}, "qf", {View::note, "Couldn't check whether g is taken.", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortnamecard::statusLine(c.draft, c.checkedName, c.result, c.stored), c.status) << c.name;
    }
    // The stored name whose link is gone (the integration removed) runs nothing yet.
    EXPECT_EQ(shortnamecard::statusLine("qf", "qf", sn::Free{}, "qf", false),
              (ShortNameStatus{View::note, "qf runs quillfen once Autocomplete is on.", "", ""}));
    // The missing link matters only for the stored name; the line for another free name stays the
    // same.
    EXPECT_EQ(shortnamecard::statusLine("g", "g", sn::Free{}, "qf", false),
              (ShortNameStatus{View::error, "g is free.", check, "green"}));

    // Apply only for a name cleared free or unknown, other than the stored one.
    struct ApplyCase {
        const char* name;
        std::string draft;
        std::optional<std::string> checkedName;
        std::optional<sn::Check> result;
        std::string stored;
        bool canApply;
    };
    // Unknown still allows Apply, so a check that couldn't be made doesn't block the user. An
    // empty draft is a real choice when a name is stored, as it removes it, but changes nothing
    // when none is.
    const std::vector<ApplyCase> applyCases{
        {"free", "g", "g", sn::Free{}, "qf", true},
        {"unknown", "g", "g", sn::Unknown{}, "qf", true},
        {"taken", "g", "g", sn::Taken{{"g is x"}}, "qf", false},
        {"invalid", "none", "none", sn::Invalid{"none means no short name"}, "qf", false},
        {"the stored name", "qf", "qf", sn::Free{}, "qf", false},
        {"still checking", "g", "gi", sn::Free{}, "qf", false},
        {"no verdict", "g", std::nullopt, std::nullopt, "qf", false},
        {"empty removes a stored name", "", "", sn::Free{}, "qf", true},
        {"empty with none stored", "", "", sn::Free{}, "", false},
    };
    for (const auto& c : applyCases) {
        EXPECT_EQ(shortnamecard::canApply(c.draft, c.checkedName, c.result, c.stored), c.canApply) << c.name;
    }

    // The trimmed draft, the subtitle's example, and which names wait for the pause.
    EXPECT_EQ(shortnamecard::trimmed(" \tqf \t"), "qf");
    EXPECT_EQ(shortnamecard::trimmed("  "), "");
    // Only the ends are trimmed. The inner space stays, so such a name is turned down by the rules
    // and not quietly changed.
    EXPECT_EQ(shortnamecard::trimmed("a b"), "a b");
    EXPECT_EQ(shortnamecard::subtitle("g"),
              "Type it instead of quillfen in new terminal tabs: g theme set pure. Leave it empty to keep only quillfen.");
    // With an empty draft the example falls back to qf, so the sentence never shows a command
    // without a name.
    EXPECT_EQ(shortnamecard::subtitle(""),
              "Type it instead of quillfen in new terminal tabs: qf theme set pure. Leave it empty to keep only quillfen.");
    // Names the rules settle without a look at the shell don't wait: the empty one, quillfen,
    // none, and those that are too long. The limit is 32 characters, so 32 waits and 33 doesn't.
    EXPECT_TRUE(shortnamecard::needsPause("g"));
    EXPECT_FALSE(shortnamecard::needsPause(""));
    EXPECT_FALSE(shortnamecard::needsPause("quillfen"));
    EXPECT_FALSE(shortnamecard::needsPause("none"));
    EXPECT_FALSE(shortnamecard::needsPause(std::string(33, 'a')));
    EXPECT_TRUE(shortnamecard::needsPause(std::string(32, 'a')));
}

} // namespace
} // namespace quillfen::app
