// The popup presenter that is made on first need.
#include "QuillfenApp/AutocompleteLoop/PopupOnDemand.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillfen::app {
namespace {

// Records what it is asked and places every popup it is shown.
class RecordingPresenter final : public autocomplete::PopupPresenter {
public:
    // calls_ refers to the vector inside Made, so "made", shows and hides land in one log in the
    // order they happened. That vector has to outlive every presenter bound to it.
    explicit RecordingPresenter(std::vector<std::string>& calls) : calls_(calls) {}
    void show(const autocomplete::PopupContent& content, Placed placed) override {
        // Only the pid is logged, so a test tells two shows apart by giving them different pids.
        calls_.push_back("show " + std::to_string(content.pid));
        // The answer is given before show returns, which lets the tests compare the collected
        // answers without waiting.
        placed(true);
    }
    void hide() override { calls_.push_back("hide"); }

private:
    std::vector<std::string>& calls_;
};

struct Made {
    int times = 0;
    std::vector<std::string> calls;
    // The function captures this, so the Made must outlive the popup that holds it; the tests
    // declare it first for that reason. An attempt is counted and logged before its outcome is
    // chosen, so a failed one shows up too.
    PopupOnDemand::Make make(bool succeeds) {
        return [this, succeeds]() -> std::shared_ptr<autocomplete::PopupPresenter> {
            ++times;
            calls.push_back("made");
            return succeeds ? std::make_shared<RecordingPresenter>(calls) : nullptr;
        };
    }
};

autocomplete::PopupContent contentOf(std::int32_t pid) { return {.pid = pid, .suggestions = {}}; }

TEST(PopupOnDemandTest, NothingIsMadeUntilItIsNeeded) {
    Made made;
    PopupOnDemand popup(made.make(true));
    // A hide with no presenter has nothing to hide and must not make one; the final log holds just
    // the later hide.
    popup.hide();
    EXPECT_EQ(made.times, 0);
    EXPECT_FALSE(popup.prepared());
    popup.prepare();
    popup.prepare();
    EXPECT_TRUE(popup.prepared());
    popup.hide();
    EXPECT_EQ(made.calls, (std::vector<std::string>{"made", "hide"}));
}

TEST(PopupOnDemandTest, TheFirstShowMakesThePresenterOnceAndEveryCallReachesIt) {
    struct Case {
        const char* name;
        bool prepareFirst;
    };
    for (const auto& c : {Case{"shown first", false}, Case{"prepared first", true}}) {
        SCOPED_TRACE(c.name);
        Made made;
        PopupOnDemand popup(made.make(true));
        if (c.prepareFirst) {
            popup.prepare();
        }
        std::vector<bool> answers;
        popup.show(contentOf(7), [&](bool placed) { answers.push_back(placed); });
        popup.show(contentOf(8), [&](bool placed) { answers.push_back(placed); });
        popup.hide();
        EXPECT_EQ(made.times, 1);
        EXPECT_EQ(made.calls, (std::vector<std::string>{"made", "show 7", "show 8", "hide"}));
        EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    }
}

TEST(PopupOnDemandTest, APresenterThatCannotBeMadeIsTriedOnceAndPlacesNothing) {
    Made made;
    PopupOnDemand popup(made.make(false));
    std::vector<bool> answers;
    popup.show(contentOf(7), [&](bool placed) { answers.push_back(placed); });
    popup.show(contentOf(7), [&](bool placed) { answers.push_back(placed); });
    popup.hide();
    // prepared() tells that making was attempted, not that a presenter exists. With none, each
    // show still answers its callback with false, so the caller is not left waiting.
    EXPECT_TRUE(popup.prepared());
    EXPECT_EQ(made.times, 1);
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

} // namespace
} // namespace quillfen::app
