#include "ControllerHarness.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

using namespace quillfen::autocomplete;
using namespace quillfen::autocomplete::test;
using quillfen::protocol::AppMessage;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

void sh(const std::string& command) {
    const std::string full = "set -e; export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@x "
                             "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@x; " +
                             command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
}

Fields replaceFrame(const std::string& expectLeft, const std::string& newLeft) {
    return fieldsOf(AppMessage::replace(expectLeft, "", newLeft, ""));
}

TEST(AutocompleteController, AnEditBecomesAPopupAndAVisibleState) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));

    ASSERT_EQ(h.presenter->shown.size(), 1u);
    const PopupContent& content = h.presenter->shown[0];
    EXPECT_EQ(content.pid, shell->pid());
    EXPECT_THAT(h.presenter->names(0), Contains("checkout"));
    EXPECT_EQ(content.selected, 0u);
    EXPECT_EQ(content.queryLength, 2u);
    EXPECT_FALSE(content.cursor);
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
    EXPECT_EQ(h.done, 3); // attached, hello, edit

    // Typing on re-presents; the shell already knows its popup is visible.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git che")));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(h.presenter->names(1).front(), "checkout");
    EXPECT_THAT(shell->received(), IsEmpty());
}

TEST(AutocompleteController, EditsThatAreNotCompletedCloseThePopup) {
    struct Case {
        const char* name;
        Fields edit;
        bool enabled;
    };
    const Case cases[] = {
        {"another context", edit(2, "git ch", "", "select"), true},
        {"vi command keymap", edit(2, "git ch", "", "start", "vicmd"), true},
        {"autocomplete off", edit(2, "git ch"), false},
        {"nothing to offer", edit(2, "git zzzzzz"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        auto shell = h.attach();
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git c")));
        ASSERT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
        h.enabled = c.enabled;
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, c.edit));
        EXPECT_EQ(h.presenter->hides, 1);
        EXPECT_EQ(shell->received(), Frames{hiddenFrame()});
        // Closed already: a second such edit sends nothing.
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, c.edit));
        EXPECT_THAT(shell->received(), IsEmpty());
    }
}

TEST(AutocompleteController, AnOutcomeThatIsNoLongerPendingIsDropped) {
    ControllerHarness h;
    auto shell = h.attach();

    // Dismissed while the engine ran.
    ASSERT_NO_FATAL_FAILURE(shell->write(edit(1, "git ch")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 1u);
    h.controller->dismiss();
    h.settle();
    EXPECT_THAT(h.presenter->shown, IsEmpty());
    EXPECT_THAT(shell->received(), IsEmpty());
    EXPECT_EQ(h.done, 3); // the edit still counts as handled

    // A refresh while the first run is out: only the newer outcome is shown.
    ASSERT_NO_FATAL_FAILURE(shell->write(edit(2, "git cl")));
    ASSERT_TRUE(h.deliver());
    h.controller->refresh();
    EXPECT_EQ(h.work.waiting(), 2u);
    h.settle();
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_EQ(h.presenter->names(0).front(), "clone");

    // The shell left while its completion ran: nothing is shown or sent.
    ASSERT_NO_FATAL_FAILURE(shell->write(edit(3, "git co")));
    ASSERT_TRUE(h.deliver());
    h.controller->handle(quillfen::hub::HubEvent::detached(shell->pid()));
    h.settle();
    EXPECT_EQ(h.presenter->shown.size(), 1u);
}

TEST(AutocompleteController, OnePopupAcrossAllShells) {
    ControllerHarness h;
    auto a = h.attach();
    auto b = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*a, edit(1, "git ch")));
    ASSERT_EQ(a->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});

    ASSERT_NO_FATAL_FAILURE(h.step(*b, edit(1, "git cl")));
    EXPECT_EQ(a->received(), Frames{hiddenFrame()});
    EXPECT_EQ(b->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
    EXPECT_EQ(h.presenter->hides, 1);
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(h.presenter->shown[1].pid, b->pid());

    // A's popup is gone: its keys are answered with hidden, even though it is hidden.
    ASSERT_NO_FATAL_FAILURE(h.step(*a, key("tab", 1)));
    EXPECT_EQ(a->received(), Frames{hiddenFrame()});
    ASSERT_NO_FATAL_FAILURE(h.step(*a, key("down", 1)));
    EXPECT_EQ(a->received(), Frames{hiddenFrame()});
    EXPECT_EQ(h.presenter->shown.size(), 2u);
}

TEST(AutocompleteController, TabSendsTheExactReplacementAndTheNewLineOpensNothing) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git chec")));
    ASSERT_EQ(h.presenter->names(0).front(), "checkout");
    shell->received();

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("tab", 1)));
    EXPECT_EQ(shell->received(), (Frames{replaceFrame("git chec", "git checkout"), hiddenFrame()}));
    EXPECT_EQ(h.presenter->hides, 1);

    // The shell reports the replaced line: suppressed, so nothing at all happens.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git checkout")));
    EXPECT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_THAT(shell->received(), IsEmpty());
    // The next keystroke opens the popup again.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "git checkou")));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(h.presenter->names(1).front(), "checkout");
}

TEST(AutocompleteController, AFolderTakenKeepsThePopupOpen) {
    ControllerHarness h;
    const auto folder = h.home.root() / "work";
    std::filesystem::create_directories(folder / "subfolder");
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"P", "0", folder.string()}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "cd su")));
    ASSERT_EQ(h.presenter->names(0).front(), "subfolder/");
    shell->received();

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("tab", 1)));
    EXPECT_EQ(shell->received(), Frames{replaceFrame("cd su", "cd subfolder/")});
    EXPECT_EQ(h.presenter->hides, 0);
    // The prompt told the folder: the kernel was never asked.
    EXPECT_THAT(h.foldersAsked, IsEmpty());
    // The shell's report of the new line is completed as usual.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "cd subfolder/")));
    EXPECT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_EQ(shell->received(), Frames{hiddenFrame()});
}

TEST(AutocompleteController, ArrowsMoveTheHighlightWithinTheRows) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git c")));
    const std::size_t rows = h.presenter->shown[0].suggestions.size();
    ASSERT_GE(rows, 2u);
    shell->received();

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("up", 1)));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("down", 1)));
    for (std::size_t i = 0; i < rows + 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("down", 1)));
    }
    ASSERT_EQ(h.presenter->shown.size(), rows + 5);
    EXPECT_EQ(h.presenter->shown[1].selected, 0u); // up on the first row stays
    EXPECT_EQ(h.presenter->shown[2].selected, 1u);
    EXPECT_EQ(h.presenter->shown.back().selected, rows - 1); // down on the last row stays
    EXPECT_THAT(shell->received(), IsEmpty());

    // Tab takes the highlighted row.
    const std::string last = h.presenter->shown.back().suggestions.back().displayName;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("tab", 1)));
    const Frames frames = shell->received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], replaceFrame("git c", "git " + last));
}

TEST(AutocompleteController, EscapeSuppressesUntilTheLineChanges) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));
    shell->received();

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("esc", 1)));
    EXPECT_EQ(shell->received(), Frames{hiddenFrame()});
    EXPECT_EQ(h.presenter->hides, 1);

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git ch")));
    EXPECT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_EQ(h.work.waiting(), 0u);
    EXPECT_THAT(shell->received(), IsEmpty());

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "git che")));
    EXPECT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

TEST(AutocompleteController, EnterIsRoutedOnlyWhenTakingTheRowChangesTheLine) {
    ControllerHarness h;
    auto shell = h.attach();
    // The word is complete and followed by a blank: taking it changes nothing.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git checkout", " ")));
    ASSERT_FALSE(h.presenter->shown.empty());
    ASSERT_EQ(h.presenter->names(0).front(), "checkout");
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, false, ControllerHarness::owner)});

    // Enter on it closes without a replacement and learns nothing.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("enter", 1)));
    EXPECT_EQ(shell->received(), Frames{hiddenFrame()});
    EXPECT_EQ(h.usage->total(), 0);

    // Where it would change the line, Enter is routed and takes the row.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git chec")));
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("enter", 2)));
    EXPECT_EQ(shell->received(), (Frames{replaceFrame("git chec", "git checkout"), hiddenFrame()}));
}

TEST(AutocompleteController, KeysFromAnOlderLineAreIgnored) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(5, "git ch")));
    shell->received();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("tab", 4)));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("esc", 4)));
    EXPECT_THAT(shell->received(), IsEmpty());
    EXPECT_EQ(h.presenter->hides, 0);
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("esc", 5)));
    EXPECT_EQ(shell->received(), Frames{hiddenFrame()});
}

TEST(AutocompleteController, PicksAreLearnedUnderTheirContext) {
    struct Case {
        quillfen::completion::UsageLearning learning;
        bool learnsPick;
        bool learnsRun;
    };
    using quillfen::completion::UsageLearning;
    for (const Case c : {Case{UsageLearning::picks, true, false}, Case{UsageLearning::runs, false, true},
                         Case{UsageLearning::off, false, false}}) {
        SCOPED_TRACE(std::string(toString(c.learning)));
        ControllerHarness h;
        h.learning = c.learning;
        auto shell = h.attach();
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git chec")));
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, key("tab", 1)));
        const auto learned = h.usage->contexts();
        EXPECT_EQ(learned.contains("git") && learned.at("git").contains("checkout"), c.learnsPick);

        ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"F", "git clone somewhere"}));
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"X"}));
        const auto afterRun = h.usage->contexts();
        EXPECT_EQ(afterRun.contains("git") && afterRun.at("git").contains("clone"), c.learnsRun);
    }
}

TEST(AutocompleteController, GridReportsPlaceTheCursorOfTheLatestEdit) {
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));
    // Another edit's report is ignored.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(0)));
    EXPECT_EQ(h.presenter->shown.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(1)));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    ASSERT_TRUE(h.presenter->shown[1].cursor);
    EXPECT_EQ(h.presenter->shown[1].cursor->row, 4);
    EXPECT_EQ(h.presenter->shown[1].cursor->column, 2);
    // The same report again changes nothing on screen.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(1)));
    EXPECT_EQ(h.presenter->shown.size(), 2u);
    // The next edit is placed from the anchor.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git che")));
    ASSERT_TRUE(h.presenter->shown.back().cursor);
    EXPECT_EQ(h.presenter->shown.back().cursor->column, 3);
}

// A new popup (after one was closed) goes out with the grid the shell last reported; the
// edit's own report, arriving before the placement is answered, moves it still.
TEST(AutocompleteController, AGridReportWhileTheShowIsBeingPlacedMovesIt) {
    ControllerHarness h;
    auto shell = h.attach();
    h.presenter->answer = RecordingPresenter::Answer::later;
    h.step(*shell, edit(1, "git ch"));
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    h.step(*shell, gridReport(1));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    ASSERT_TRUE(h.presenter->shown[1].cursor);
    EXPECT_EQ(h.presenter->shown[1].cursor->row, 4);
    // The later placement is the one that counts.
    ASSERT_EQ(h.presenter->unanswered.size(), 2u);
    h.presenter->unanswered[1](true);
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

TEST(AutocompleteController, APopupThatCannotBePlacedIsClosed) {
    ControllerHarness h;
    auto shell = h.attach();
    h.presenter->answer = RecordingPresenter::Answer::notPlaced;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));
    EXPECT_EQ(h.presenter->hides, 1);
    EXPECT_THAT(shell->received(), IsEmpty()); // it was never told it had one

    // A placement answered after a newer presentation changes nothing.
    h.presenter->answer = RecordingPresenter::Answer::later;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git che")));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "git chec")));
    ASSERT_EQ(h.presenter->unanswered.size(), 2u);
    h.presenter->unanswered[0](true);
    EXPECT_THAT(shell->received(), IsEmpty());
    h.presenter->unanswered[1](true);
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

// A terminal placed by the shell's grid report alone fails the first show of a line whose
// report comes after its completion: the report, when it comes, shows the popup.
TEST(AutocompleteController, APopupNotPlacedForWantOfTheGridShowsWhenTheReportComes) {
    ControllerHarness h;
    auto shell = h.attach();
    h.presenter->answer = RecordingPresenter::Answer::notPlaced;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_FALSE(h.presenter->shown[0].cursor);
    EXPECT_THAT(shell->received(), IsEmpty());

    h.presenter->answer = RecordingPresenter::Answer::placed;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(1)));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    ASSERT_TRUE(h.presenter->shown[1].cursor);
    EXPECT_EQ(h.presenter->shown[1].cursor->row, 4);
    EXPECT_EQ(h.presenter->names(1), h.presenter->names(0));
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

// Only the latest edit's popup waits, and one that failed with the caret known does not.
TEST(AutocompleteController, AGridReportShowsNoPopupThatANewerEditOrACaretFailureEnded) {
    struct Case {
        const char* name;
        std::function<void(ControllerHarness&, FakeShell&)> between;
    };
    const std::vector<Case> cases{
        {"dismissed", [](ControllerHarness& h, FakeShell&) { h.controller->dismissAll(); }},
        {"line ended", [](ControllerHarness& h, FakeShell& s) { ASSERT_NO_FATAL_FAILURE(h.step(s, {"F", ""})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        auto shell = h.attach();
        h.presenter->answer = RecordingPresenter::Answer::notPlaced;
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git ch")));
        ASSERT_NO_FATAL_FAILURE(c.between(h, *shell));
        h.presenter->answer = RecordingPresenter::Answer::placed;
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(1)));
        EXPECT_EQ(h.presenter->shown.size(), 1u);
    }
    // Not placed although the caret was known: the terminal is not where it can be.
    ControllerHarness h;
    auto shell = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git c")));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(1)));
    h.presenter->answer = RecordingPresenter::Answer::notPlaced;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git ch")));
    const auto shows = h.presenter->shown.size();
    ASSERT_TRUE(h.presenter->shown.back().cursor);
    h.presenter->answer = RecordingPresenter::Answer::placed;
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, gridReport(2)));
    EXPECT_EQ(h.presenter->shown.size(), shows);
}

TEST(AutocompleteController, DismissAllHidesEveryVisiblePopup) {
    ControllerHarness h;
    auto a = h.attach();
    auto b = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*a, edit(1, "git ch")));
    a->received();
    h.controller->dismissAll();
    EXPECT_EQ(a->received(), Frames{hiddenFrame()});
    EXPECT_THAT(b->received(), IsEmpty());
    EXPECT_GE(h.presenter->hides, 1);
    // Afterwards every state is hidden: a second dismissAll sends nothing.
    h.controller->dismissAll();
    EXPECT_THAT(a->received(), IsEmpty());
}

TEST(AutocompleteController, DetachForgetsTheShell) {
    ControllerHarness h;
    auto shell = h.attach("capture");
    const auto pid = shell->pid();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "frob ")));
    const Frames asked = shell->received();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0], fieldsOf(AppMessage::captureCompletions(1, "frob", "frob "))[0]);

    h.controller->handle(quillfen::hub::HubEvent::detached(pid));
    // The answer to the forgotten question is ignored, and a later edit starts afresh:
    // no hello, so no capture and no popup state.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"M", "1", "ok", "/usr/bin/frob", "", "alpha", "alpha", "", "0"}));
    EXPECT_THAT(h.presenter->shown, IsEmpty());
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "frob ")));
    EXPECT_THAT(shell->received(), IsEmpty());
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "git ch")));
    EXPECT_EQ(h.presenter->shown.size(), 1u);
}

// --- the shell's own completions ----------------------------------------------------------

Fields answer(std::uint64_t id, const std::string& status, std::vector<std::string> names) {
    Fields fields{"M", std::to_string(id), status, "/usr/bin/frob"};
    for (const auto& name : names) {
        fields.insert(fields.end(), {"", name + " ", name, "", "0"});
    }
    return fields;
}

TEST(AutocompleteController, CapturedAnswersCompleteTheLine) {
    ControllerHarness h;
    auto shell = h.attach("capture");
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "frob ")));
    EXPECT_EQ(shell->received(), Frames{fieldsOf(AppMessage::captureCompletions(1, "frob", "frob "))});
    EXPECT_THAT(h.presenter->shown, IsEmpty());
    // The same line again: no second question.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "frob ")));
    EXPECT_THAT(shell->received(), IsEmpty());

    ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(1, "ok", {"alpha", "beta"})));
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_THAT(h.presenter->names(0), ElementsAre("alpha", "beta"));

    // Typing on filters the cached answer without asking.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "frob b")));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_THAT(h.presenter->names(1), ElementsAre("beta"));
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

TEST(AutocompleteController, CaptureStatusesMoreNoneAndBusy) {
    ControllerHarness h;
    auto shell = h.attach("capture");
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "frob ")));
    shell->received();

    // busy: nothing is stored, so the next edit of the line asks again.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(1, "busy", {})));
    EXPECT_THAT(h.presenter->shown, IsEmpty());
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "frob ")));
    EXPECT_EQ(shell->received(), Frames{fieldsOf(AppMessage::captureCompletions(2, "frob", "frob "))});

    // more: with a query that matches nothing in it, the whole left text is asked exactly.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(2, "more", {"alpha"})));
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    shell->received();
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "frob zed")));
    EXPECT_EQ(shell->received(), (Frames{fieldsOf(AppMessage::captureCompletions(3, "frob", "frob zed")), hiddenFrame()}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(3, "ok", {"zeta"})));
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_THAT(h.presenter->names(1), ElementsAre("zeta"));
    shell->received();

    // none: the command is not asked about again on this line.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"F", ""}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(4, "frob ")));
    EXPECT_EQ(shell->received(), (Frames{fieldsOf(AppMessage::captureCompletions(4, "frob", "frob "))}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"M", "4", "none", "/usr/bin/frob"}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(5, "frob x")));
    EXPECT_THAT(shell->received(), IsEmpty());
    EXPECT_EQ(h.presenter->shown.size(), 2u);
}

TEST(AutocompleteController, AnAnswerForAnotherLineIsCachedWithoutRerunning) {
    ControllerHarness h;
    auto shell = h.attach("capture");
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "frob ")));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "frob --x ")));
    shell->received();
    EXPECT_EQ(h.presenter->shown.size(), 0u);
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(1, "ok", {"alpha"})));
    EXPECT_EQ(h.presenter->shown.size(), 0u); // waiting for the other line
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(3, "frob a")));
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_THAT(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});
}

TEST(AutocompleteController, ThirtyThreeAnsweredLinesEmptyTheCacheFirst) {
    ControllerHarness h;
    auto shell = h.attach("capture");
    for (int i = 1; i <= 33; ++i) {
        const std::string line = "frob w" + std::to_string(i) + "/";
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(i, line)));
        ASSERT_NO_FATAL_FAILURE(h.step(*shell, answer(i, "ok", {"x"})));
    }
    shell->received();
    // The 33rd line is cached; the first one went when the cache was emptied.
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(40, "frob w33/")));
    EXPECT_EQ(shell->received(), Frames{});
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(41, "frob w1/")));
    EXPECT_THAT(shell->received(), Contains(fieldsOf(AppMessage::captureCompletions(34, "frob", "frob w1/"))));
}

TEST(AutocompleteController, ASpecThatWantsTheShellAsksIt) {
    ControllerHarness h;
    auto withCapture = h.attach("capture");
    ASSERT_NO_FATAL_FAILURE(h.step(*withCapture, edit(1, "git ask ")));
    EXPECT_EQ(withCapture->received(), Frames{fieldsOf(AppMessage::captureCompletions(1, "git", "git ask "))});

    auto without = h.attach();
    ASSERT_NO_FATAL_FAILURE(h.step(*without, edit(1, "git ask ")));
    EXPECT_THAT(without->received(), IsEmpty());
}

// Answers from memory: a keystroke whose spec was read is answered on the main executor at
// once; one that needs the disk (a spec not read yet, a folder listing) still waits for the
// work executor, where the shell's folder is asked.
TEST(AutocompleteController, AnAnswerFromMemoryNeedsNoWorkExecutor) {
    ControllerHarness h(AutocompleteController::InlineAnswers::fromMemory);
    auto shell = h.attach();

    ASSERT_NO_FATAL_FAILURE(shell->write(edit(1, "git ch")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 1u) << "git's spec is read on the work executor";
    EXPECT_THAT(h.presenter->shown, IsEmpty());
    h.settle();
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_EQ(shell->received(), Frames{popupFrame(true, true, ControllerHarness::owner)});

    ASSERT_NO_FATAL_FAILURE(shell->write(edit(2, "git che")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 0u);
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(h.presenter->names(1).front(), "checkout");
    EXPECT_EQ(h.done, 4); // attached, hello, two edits

    // cd's spec, then a folder listing: both on the work executor.
    for (const auto& line : {"cd ", "cd s"}) {
        SCOPED_TRACE(line);
        const auto asked = h.foldersAsked.size();
        ASSERT_NO_FATAL_FAILURE(shell->write(edit(3, line)));
        ASSERT_TRUE(h.deliver());
        EXPECT_EQ(h.work.waiting(), 1u);
        EXPECT_EQ(h.foldersAsked.size(), asked);
        h.settle();
    }
    EXPECT_THAT(h.foldersAsked, Contains(shell->pid()));
}

// A completion still out on the work executor is older than an answer from memory given
// after it: it is dropped when it comes back, and the newer popup stays.
TEST(AutocompleteController, AWorkOutcomeOlderThanAnAnswerFromMemoryIsDropped) {
    ControllerHarness h(AutocompleteController::InlineAnswers::fromMemory);
    auto shell = h.attach();
    const auto folder = h.home.root() / "work";
    std::filesystem::create_directories(folder / "subfolder");
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"P", "0", folder.string()}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "cd s"))); // reads cd's spec
    ASSERT_EQ(h.presenter->names(0), std::vector<std::string>{"subfolder/"});
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(2, "git ch"))); // reads git's
    ASSERT_EQ(h.presenter->shown.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(shell->write(edit(3, "cd su")));
    ASSERT_TRUE(h.deliver());
    ASSERT_EQ(h.work.waiting(), 1u);
    ASSERT_NO_FATAL_FAILURE(shell->write(edit(4, "git cl")));
    ASSERT_TRUE(h.deliver());
    ASSERT_EQ(h.presenter->shown.size(), 3u);
    h.settle();
    EXPECT_EQ(h.presenter->shown.size(), 3u);
    EXPECT_EQ(h.presenter->names(2).front(), "clone");
    EXPECT_EQ(h.presenter->hides, 0);
}

// A generator's values read on the work executor answer the next keystrokes from memory
// while nothing they were read from changes; a branch made since sends the line back to
// the work executor once, and the popup shows it.
TEST(AutocompleteController, AGeneratorsHeldValuesAnswerFromMemoryUntilTheyChange) {
    ControllerHarness h(AutocompleteController::InlineAnswers::fromMemory);
    auto shell = h.attach();
    const auto repo = h.home.root() / "repo";
    std::filesystem::create_directories(repo);
    const std::string git = "git -C '" + repo.string() + "' ";
    ASSERT_NO_FATAL_FAILURE(
        sh(git + "init -q -b main && " + git + "commit -q --allow-empty -m first && " + git + "branch feature"));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, {"P", "0", repo.string()}));
    ASSERT_NO_FATAL_FAILURE(h.step(*shell, edit(1, "git merge "))); // git's spec and the branches are read
    ASSERT_EQ(h.presenter->shown.size(), 1u);
    EXPECT_THAT(h.presenter->names(0), ::testing::IsSupersetOf({"main", "feature"}));

    ASSERT_NO_FATAL_FAILURE(shell->write(edit(2, "git merge f")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 0u);
    ASSERT_EQ(h.presenter->shown.size(), 2u);
    EXPECT_EQ(h.presenter->names(1), std::vector<std::string>{"feature"});

    ASSERT_NO_FATAL_FAILURE(sh(git + "branch fix"));
    ASSERT_NO_FATAL_FAILURE(shell->write(edit(3, "git merge fi")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 1u) << "the branches changed: read again";
    h.settle();
    ASSERT_EQ(h.presenter->shown.size(), 3u);
    EXPECT_EQ(h.presenter->names(2).front(), "fix");

    ASSERT_NO_FATAL_FAILURE(shell->write(edit(4, "git merge f")));
    ASSERT_TRUE(h.deliver());
    EXPECT_EQ(h.work.waiting(), 0u);
    ASSERT_EQ(h.presenter->shown.size(), 4u);
    EXPECT_THAT(h.presenter->names(3), ::testing::UnorderedElementsAre("feature", "fix"));
    EXPECT_THAT(h.foldersAsked, IsEmpty()) << "the folder came with the prompt";
    EXPECT_EQ(h.presenter->hides, 0);
}

} // namespace
