/*
 * Checks how a PopupStyle moves between a PopupSettings object, the defaults store under
 * defaultsKey and other writers of that store. The fixture supplies a temporary home with a store
 * in it; tests change the style by edit, reset, reload or drag, then compare the object, its
 * notifications and the stored text. A drag must open with ResizeBegan before a ResizeChanged
 * counts, and a reload takes in the stored value without writing it back. The last test sends a
 * change over a session bus and runs the posted reload by hand.
 */
#include "QuillfenUI/PopupSettings.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "testing/DbusSession.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

namespace qtest = quillfen::testing;

class PopupSettingsTest : public ::testing::Test {
protected:
    // Must stay declared before defaults, whose path is built from home.config(): members are
    // initialised in declaration order.
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};

    // Every observable effect of one settings object.
    struct Recorder {
        int announced = 0;
        std::vector<std::pair<PopupStyle, PopupStyle>> changes;
    };
    // Both callbacks hold the recorder by reference, so it must outlive the last change made to
    // settings.
    void record(PopupSettings& settings, Recorder& recorder) {
        settings.styleChanged.connect([&] { ++recorder.announced; });
        settings.onChange = [&](const PopupStyle& old, const PopupStyle& now) { recorder.changes.emplace_back(old, now); };
    }
    std::optional<std::string> stored() const { return defaults.string(PopupSettings::defaultsKey); }
};

TEST_F(PopupSettingsTest, NothingStoredLoadsTheDefaultStyle) {
    EXPECT_EQ(PopupSettings::load(defaults), PopupStyle{});
    // A stored number, or JSON that is not an object, counts as nothing stored. An object with a
    // single key is read.
    defaults.set(PopupSettings::defaultsKey, 42);
    EXPECT_EQ(PopupSettings::load(defaults), PopupStyle{});
    defaults.set(PopupSettings::defaultsKey, "[1, 2]");
    EXPECT_EQ(PopupSettings::load(defaults), PopupStyle{});
    defaults.set(PopupSettings::defaultsKey, "{\"width\": 600}");
    EXPECT_EQ(PopupSettings::load(defaults).width, 600);
    PopupSettings settings(defaults);
    EXPECT_EQ(settings.style().width, 600);
}

TEST_F(PopupSettingsTest, AnEqualStyleWritesNothingAndTellsNoOne) {
    PopupSettings settings(defaults);
    Recorder recorder;
    record(settings, recorder);
    settings.setStyle(PopupStyle{});
    // 440 is the default width, so the edit ends in an equal style although the field was
    // assigned.
    settings.editStyle([](PopupStyle& s) { s.width = 440; });
    EXPECT_EQ(recorder.announced, 0);
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_FALSE(stored());
}

TEST_F(PopupSettingsTest, OneFieldChangedSavesTheWholeStyle) {
    PopupSettings settings(defaults);
    Recorder recorder;
    record(settings, recorder);
    settings.editStyle([](PopupStyle& s) { s.showHints = false; });
    PopupStyle expected;
    expected.showHints = false;
    EXPECT_EQ(settings.style(), expected);
    EXPECT_EQ(recorder.announced, 1);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].first, PopupStyle{});
    EXPECT_EQ(recorder.changes[0].second, expected);
    ASSERT_TRUE(stored());
    EXPECT_EQ(PopupStyle::decode(*stored()), expected);
    // Another object on the same domain (the settings command) sees it.
    platform::Defaults other{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    EXPECT_EQ(PopupSettings::load(other), expected);
}

TEST_F(PopupSettingsTest, ReloadAppliesAnotherProcesssValueWithoutWritingBack) {
    PopupSettings settings(defaults);
    Recorder recorder;
    record(settings, recorder);

    // Nothing is stored, so this loads the default style the object already has and reports
    // nothing.
    settings.reload();
    EXPECT_EQ(recorder.announced, 0);
    EXPECT_TRUE(recorder.changes.empty());

    PopupStyle written;
    written.width = 700;
    // Equal in value but written differently, so any write-back would show.
    std::string text = "{\"width\":700.0, \"extra\":1}";
    defaults.set(PopupSettings::defaultsKey, text);
    settings.reload();
    EXPECT_EQ(settings.style(), written);
    EXPECT_EQ(recorder.announced, 1);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].second, written);
    EXPECT_EQ(stored(), text);

    // Unreadable text loads as the default style. That differs from width 700, so it is reported
    // as a second change, yet the text stays in the store.
    defaults.set(PopupSettings::defaultsKey, "not json");
    settings.reload();
    EXPECT_EQ(settings.style(), PopupStyle{});
    EXPECT_EQ(stored(), "not json");
    EXPECT_EQ(recorder.changes.size(), 2u);

    // The next real change is saved again.
    settings.editStyle([](PopupStyle& s) { s.fontSize = 14; });
    EXPECT_EQ(PopupStyle::decode(*stored())->fontSize, 14);
}

TEST_F(PopupSettingsTest, ResetStoresTheDefaultStyle) {
    PopupSettings settings(defaults);
    settings.editStyle([](PopupStyle& s) { s.width = 900; });
    settings.reset();
    EXPECT_EQ(settings.style(), PopupStyle{});
    // If reset changed only the object, this reload would bring back the stored width of 900.
    settings.reload();
    EXPECT_EQ(PopupSettings::load(defaults), PopupStyle{});
}

// Width is 440 plus the horizontal offset, rounded and kept within 320 to 1000. Rows are the
// starting 8 plus the vertical offset over the row height of 24, rounded and kept within 3 to 20.
// So 36 down is 1.5 rows and gives 8 + 2 = 10, while 11 down is 0.46 rows and adds none.
TEST_F(PopupSettingsTest, ResizeDragsCountFromTheStart) {
    struct Case {
        const char* name;
        Size offset;
        double width;
        int rows;
    };
    const Case cases[] = {
        {"far right", {900, 0}, 1000, 8},
        {"far left", {-200, 0}, 320, 8},
        {"one and a half rows down", {0, 36}, 440, 10},
        {"far up", {0, -200}, 440, 3},
        {"far down", {0, 2000}, 440, 20},
        {"a little", {10.4, 11}, 450, 8},
        {"100 right, 3 rows down", {100, 72}, 540, 11},
    };
    for (const auto& c : cases) {
        PopupSettings settings(defaults);
        // The cases share one store, so the size saved by the previous case has to go first.
        settings.reset();
        settings.resize(ResizeBegan{}, 8);
        settings.resize(ResizeChanged{c.offset}, 8);
        EXPECT_EQ(settings.style().width, c.width) << c.name;
        EXPECT_EQ(settings.style().maxVisibleRows, c.rows) << c.name;
        // Compared before ResizeEnded: the size is saved during the drag, not at its end.
        EXPECT_EQ(PopupSettings::load(defaults), settings.style()) << c.name;
        settings.resize(ResizeEnded{}, 8);
    }
}

TEST_F(PopupSettingsTest, ADragOutAndBackReturnsToTheStart) {
    PopupSettings settings(defaults);
    // The 5 passed here is the base for the rows, not the style's own 8: 96 / 24 = 4 more rows
    // make 9.
    settings.resize(ResizeBegan{}, 5);
    settings.resize(ResizeChanged{{300, 96}}, 5);
    EXPECT_EQ(settings.style().width, 740);
    EXPECT_EQ(settings.style().maxVisibleRows, 9);
    // Offsets count from the start of the drag, so zero restores 440 and 5, even though 9 rows are
    // passed in now. Adding to the current size would leave it at 740.
    settings.resize(ResizeChanged{{0, 0}}, 9);
    EXPECT_EQ(settings.style().width, 440);
    EXPECT_EQ(settings.style().maxVisibleRows, 5);
    settings.resize(ResizeEnded{}, 5);
}

TEST_F(PopupSettingsTest, AChangeOutsideADragChangesNothing) {
    PopupSettings settings(defaults);
    Recorder recorder;
    record(settings, recorder);
    // This change has no ResizeBegan before it and the last one follows ResizeEnded, so both are
    // ignored. Beginning and ending without a change stores nothing either.
    settings.resize(ResizeChanged{{100, 100}}, 8);
    settings.resize(ResizeBegan{}, 8);
    settings.resize(ResizeEnded{}, 8);
    settings.resize(ResizeChanged{{100, 100}}, 8);
    EXPECT_EQ(settings.style(), PopupStyle{});
    EXPECT_EQ(recorder.announced, 0);
    EXPECT_FALSE(stored());
}

TEST_F(PopupSettingsTest, ADragKeepsOtherFieldsChangedMeanwhile) {
    PopupSettings settings(defaults);
    settings.resize(ResizeBegan{}, 8);
    settings.editStyle([](PopupStyle& s) { s.showHints = false; });
    // The drag sets its size on the current style; putting back a copy taken at the start would
    // undo the showHints edit.
    settings.resize(ResizeChanged{{20, 0}}, 8);
    EXPECT_FALSE(settings.style().showHints);
    EXPECT_EQ(settings.style().width, 460);
}

TEST_F(PopupSettingsTest, AnUnreadableIconMapIsRemembered) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"icons": {"file": {"glyph": {"image": {"_0": "A.png"}}}}})", false},
        {R"({"width": 500})", false},
        {R"({"icons": {"widget": {}, "file": {"glyph": {"image": {"_0": "A.png"}}}}})", true},
        {R"({"icons": []})", true},
        {R"([])", true},
    };
    for (const auto& [text, discarded] : cases) {
        defaults.set(PopupSettings::defaultsKey, text);
        // Starts as the opposite of the expected answer, so load has to write the flag for false
        // as well as for true.
        bool flag = !discarded;
        PopupSettings::load(defaults, &flag);
        EXPECT_EQ(flag, discarded) << text;
        EXPECT_EQ(PopupSettings(defaults).iconsDiscarded(), discarded) << text;
    }
    // The flag is not fixed at construction: text without icons starts it off, and the reload
    // turns it on.
    defaults.set(PopupSettings::defaultsKey, R"({"width": 500})");
    PopupSettings settings(defaults);
    defaults.set(PopupSettings::defaultsKey, R"({"icons": {"widget": {}}, "width": 600})");
    settings.reload();
    EXPECT_TRUE(settings.iconsDiscarded());
}

TEST(PopupChannel, PopupKeysAreTheOnesOfItsGroup) {
    // A key counts when it is popup itself or begins with popup and a dot, so popups.width does
    // not.
    EXPECT_TRUE(touchesPopup({"prompt.symbol", "popup.width"}));
    EXPECT_TRUE(touchesPopup({"popup"}));
    EXPECT_FALSE(touchesPopup({"popups.width", "app.colors"}));
    EXPECT_FALSE(touchesPopup({}));
}

TEST_F(PopupSettingsTest, APopupChangeOnTheChannelReloads) {
    qtest::DbusSession bus;
    settings::SettingsChannel channel(platform::NotificationCenter::connectSession(), home.paths());
    PopupSettings settings(defaults);

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::function<void()>> posted;
    // The post function may run on another thread, so posted is touched only under the lock.
    auto observation = reloadOnPopupChanges(
        channel,
        [&](std::function<void()> work) {
            std::lock_guard guard(lock);
            posted.push_back(std::move(work));
            arrived.notify_all();
        },
        settings);
    ASSERT_TRUE(observation);

    PopupStyle changed;
    changed.maxVisibleRows = 12;
    PopupSettings::save(changed, defaults);
    settings::SettingsChannel tool(platform::NotificationCenter::connectSession(), home.paths());
    tool.postChanged({"app.colors"});
    tool.postChanged({"popup.rows"});
    std::unique_lock guard(lock);
    // The predicate also covers work posted before the wait began. The lock stays held to the end,
    // so posted cannot grow while the loop runs it.
    ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(30), [&] { return !posted.empty(); }));
    // Only the popup change asked for a reload; it runs where it is posted.
    EXPECT_EQ(settings.style(), PopupStyle{});
    for (auto& work : posted) {
        work();
    }
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(settings.style(), changed);
}

} // namespace
} // namespace quillfen::ui
