#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::look::TerminalLook::Target;
using Anchor = quillfen::look::TerminalLook::Anchor;
using TitleDesign = quillfen::shell::TabTitleDesign;
namespace fs = std::filesystem;

namespace {

// The tab in a window, and beside it an element that stands for the title bar.
const QByteArray tabWithTitleBar = R"(
Item {
    id: root
    required property LookController look
    TitleTab { width: 760; look: root.look }
    Rectangle {
        objectName: "titleBar"; x: 780; y: 20; width: 100; height: 20
        LookMenuHost { look: root.look; target: ({kind: "titleBar"}) }
    }
}
)";

class TitleTabView : public quillfen::terminallook::fixture::LookTest {
protected:
    void SetUp() override {
        LookTest::SetUp();
        controller = std::make_unique<LookController>(*look);
        h = std::make_unique<Harness>(tabWithTitleBar, QVariantMap{{"look", QVariant::fromValue(controller.get())}});
        ASSERT_TRUE(h->root);
        h->render(1300, 900);
    }
    void TearDown() override {
        h.reset();
        controller.reset();
    }

    QQuickItem* find(const QString& name) const { return findItem(h->window->contentItem(), name); }
    // A visible item of that name; a hidden one (an earlier menu's leftover) does not count.
    QQuickItem* shown(const QString& name) const {
        for (auto* item : quillfen::ui::viewtest::shownInTree(h->window->contentItem(), name)) {
            if (item->objectName() == name) {
                return item;
            }
        }
        return nullptr;
    }
    std::vector<QQuickItem*> menus() const {
        auto found = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "lookMenu");
        std::erase_if(found, [](const QQuickItem* item) { return item->objectName() != "lookMenu"; });
        return found;
    }
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, at(item, item->width() / 2, item->height() / 2));
        pump();
    }
    // Chips made again (a part moved or hidden) lay out and open their menu a moment later.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(10);
            QCoreApplication::processEvents();
        }
    }
    void click(const QString& name) { click(shown(name)); }
    QStringList chips(const char* row) const {
        QStringList titles;
        auto* flow = find(QString::fromLatin1(row));
        if (!flow) {
            return titles;
        }
        for (auto* chip : flow->childItems()) {
            if (chip->objectName().startsWith("titleChip ") && chip->isVisible()) {
                titles << chip->property("title").toString();
            }
        }
        return titles;
    }
    QString text(const QString& name) const {
        auto* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("(none)");
    }
    // As a paste: text that the keys cannot type (a tab moves the focus).
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(h->window.get(), Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    // The part's menu opened afresh at its chip (its chips are made again when parts
    // move between or within the lists).
    void reopen(const char* id) {
        look->setOpen(std::nullopt);
        pump();
        click(shown(QStringLiteral("titleChip ") + QString::fromLatin1(id)));
        ASSERT_EQ(menus().size(), 1u);
    }
    // Whether the one menu shown is the part's, open at its chip in the list and hung
    // just under that chip.
    ::testing::AssertionResult menuAtChip(const char* id) {
        pump();
        if (look->open() != Target::titlePart(id, Anchor::list())) {
            return ::testing::AssertionFailure() << "the part's menu is not the open one";
        }
        const auto shownMenus = menus();
        auto* chip = shown(QStringLiteral("titleChip ") + QString::fromLatin1(id));
        if (shownMenus.size() != 1 || !chip) {
            return ::testing::AssertionFailure() << shownMenus.size() << " menus shown, chip " << (chip ? "found" : "missing");
        }
        const double below = shownMenus[0]->mapToScene(QPointF(0, 0)).y() - chip->mapToScene(QPointF(0, chip->height())).y();
        if (below < 0 || below > 40) {
            return ::testing::AssertionFailure() << "the menu stands " << below << " below the chip";
        }
        return ::testing::AssertionSuccess();
    }
    // Replaces the field's text by typing.
    void type(QQuickItem* field, const char* keys) {
        click(field);
        QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
        typeInto(h->window.get(), keys);
        QCoreApplication::processEvents();
    }
    TitleDesign saved() {
        settle();
        return quillfen::shell::TabTitleStore(home.paths()).load();
    }

    std::unique_ptr<LookController> controller;
    std::unique_ptr<Harness> h;
};

TEST_F(TitleTabView, TheSwitchChipsAndAddTextEditTheSharedTitle) {
    // The standard design: folder and command shown, the rest not.
    EXPECT_EQ(chips("titleShown"), QStringList({"Folder", "Command"}));
    EXPECT_EQ(chips("titleHidden"), QStringList({"Git branch", "User name", "Computer name"}));
    auto* row = shown("titleSetRow");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("subtitle").toString(), "Off: the terminal names its tabs itself.");
    EXPECT_EQ(find("titleFailure")->isVisible(), false);

    // The switch writes the design and its compiled file for the shells.
    click("titleSwitch");
    EXPECT_TRUE(look->title().isOn);
    EXPECT_EQ(row->property("subtitle").toString(),
              "On: every zsh and bash tab shows the parts below and follows each change.");
    EXPECT_TRUE(saved().isOn);
    EXPECT_TRUE(fs::exists(quillfen::shell::TabTitleStore(home.paths()).compiledFile()));
    saveArtefact(h->render(1300, 900), "terminal-pane-title.png");

    // Every part on: no "Not shown" row; every part off: the note stands in the first.
    look->editTitle([](TitleDesign& title) {
        for (auto& part : title.parts) {
            part.isOn = true;
        }
        title.parts[0].icon = "\U0001F4C1";
    });
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("titleNotShownRow")->isVisible());
    EXPECT_EQ(chips("titleShown"),
              QStringList({"\U0001F4C1 Folder", "Command", "Git branch", "User name", "Computer name"}));
    look->editTitle([](TitleDesign& title) {
        for (auto& part : title.parts) {
            part.isOn = false;
        }
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(chips("titleShown").isEmpty());
    EXPECT_TRUE(find("titleNothingShown")->isVisible());
    EXPECT_EQ(chips("titleHidden").size(), 5);

    // "Add Text" twice: two text parts, on, at the end, the newest's menu open at its chip.
    click("titleAddText");
    click("titleAddText");
    EXPECT_EQ(chips("titleShown"), QStringList({"text", "text"}));
    EXPECT_EQ(look->open(), Target::titlePart("text-2", Anchor::list()));
    auto open = menus();
    ASSERT_EQ(open.size(), 1u);
    auto* chip = shown("titleChip text-2");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->property("isOpen").toBool());
    // Under its chip.
    EXPECT_GT(open[0]->mapToScene(QPointF(0, 0)).y(), chip->mapToScene(QPointF(0, chip->height())).y());
    EXPECT_EQ(shown("titlePartHeader")->property("title").toString(), "Text");
    saveArtefact(h->render(1300, 900), "terminal-pane-title-add-text.png");

    // A text part emptied shows "Text"; clicking another chip moves the menu there, and
    // clicking the open one closes it.
    look->editTitle([](TitleDesign& title) { title.parts.back().text.clear(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(chips("titleShown"), QStringList({"text", "Text"}));
    click(shown("titleChip text-1"));
    EXPECT_EQ(look->open(), Target::titlePart("text-1", Anchor::list()));
    EXPECT_EQ(menus().size(), 1u);
    click(shown("titleChip text-1"));
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(menus().empty());

    // Opened from the preview's title: the chip is marked, but no pop-over at the chip.
    look->setOpen(Target::titlePart("folder", Anchor::title()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("titleChip folder")->property("isOpen").toBool());
    EXPECT_FALSE(shown("titleChip text-1")->property("isOpen").toBool());
    EXPECT_TRUE(menus().empty());
    const auto design = saved();
    ASSERT_EQ(design.parts.size(), 7u);
    EXPECT_EQ(design.parts[5].id, "text-1");
    EXPECT_EQ(design.parts[6].id, "text-2");
}

// "Add Text" says what it adds while the pointer rests on it.
TEST_F(TitleTabView, AddTextShowsItsHelpOnHover) {
    h->render(1300, 900);
    EXPECT_EQ(helpOver(*h->window, find("titleAddText")), "A part with words of your own");
    EXPECT_EQ(describedAs(find("titleAddText")), "A part with words of your own");
}

TEST_F(TitleTabView, AFailedSaveShowsItsNoteUntilTheNextSaveGoesThrough) {
    // A folder where the design file goes: the write fails.
    const fs::path design = quillfen::shell::TabTitleStore(home.paths()).designFile;
    fs::create_directories(design / "in-the-way");
    click("titleSwitch");
    settle();
    ASSERT_TRUE(look->titleError().has_value());
    EXPECT_TRUE(look->titleError()->starts_with("Could not save the tab title: ")) << *look->titleError();
    auto* note = find("titleFailure");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("title").toString(), "Couldn't apply the tab title");
    EXPECT_EQ(note->property("detail").toString(), QString::fromStdString(*look->titleError()));
    // The change stays on screen.
    EXPECT_TRUE(look->title().isOn);
    saveArtefact(h->render(1300, 900), "terminal-pane-title-failed.png");

    fs::remove_all(design);
    click("titleSwitch");
    settle();
    EXPECT_FALSE(look->titleError().has_value());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(quillfen::shell::TabTitleStore(home.paths()).load().isOn);
}

TEST_F(TitleTabView, ThePartMenuEditsItsPartAndTheTitleBarMenuTheWhole) {
    click("titleSwitch");
    // The folder's menu from its chip.
    click(shown("titleChip folder"));
    ASSERT_EQ(menus().size(), 1u);
    EXPECT_EQ(shown("titlePartHeader")->property("title").toString(), "Folder");
    EXPECT_EQ(shown("titlePartHeader")->property("subtitle").toString(), "Where you are");
    EXPECT_EQ(shown("titlePartSetTitle"), nullptr);
    EXPECT_EQ(shown("titlePartTextRow"), nullptr);
    EXPECT_EQ(text("titlePartIcon"), "None");
    EXPECT_EQ(shown("titlePartClearIcon"), nullptr);
    // The first shown part cannot go earlier.
    auto* earlier = shown("titlePartEarlier");
    auto* later = shown("titlePartLater");
    EXPECT_FALSE(earlier->isEnabled());
    EXPECT_DOUBLE_EQ(earlier->opacity(), 0.35);
    EXPECT_TRUE(later->isEnabled());
    EXPECT_DOUBLE_EQ(later->opacity(), 1);
    saveArtefact(h->render(1300, 900), "terminal-pane-title-part-menu.png");
    click(later);
    EXPECT_EQ(look->title().shownParts()[1].id, "folder");
    // The menu moves with its part to the chip that shows it now, still the part's.
    EXPECT_TRUE(menuAtChip("folder"));
    ASSERT_NE(shown("titlePartHeader"), nullptr) << "the menu at the chip is empty";
    EXPECT_EQ(shown("titlePartHeader")->property("title").toString(), "Folder");
    saveArtefact(h->render(1300, 900), "terminal-pane-title-part-moved.png");
    reopen("folder");
    EXPECT_TRUE(shown("titlePartEarlier")->isEnabled());
    EXPECT_FALSE(shown("titlePartLater")->isEnabled());

    // The folder count: the fraction is dropped.
    auto* count = shown("numberInput");
    ASSERT_NE(count, nullptr);
    click(count);
    QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h->window.get(), "2.5");
    QTest::keyClick(h->window.get(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(look->title().folders, 2);

    // Hiding the part: both moves off.
    click("menuSwitch");
    EXPECT_FALSE(look->title().parts[1].isOn);
    // Hidden, it stays open at the part's chip in the other row.
    EXPECT_TRUE(menuAtChip("folder"));
    ASSERT_NE(shown("titlePartHeader"), nullptr) << "the menu at the chip is empty";
    EXPECT_EQ(shown("titlePartHeader")->property("title").toString(), "Folder");
    reopen("folder");
    EXPECT_FALSE(shown("titlePartEarlier")->isEnabled());
    EXPECT_FALSE(shown("titlePartLater")->isEnabled());

    // With the title off every menu offers the switch and says so.
    look->editTitle([](TitleDesign& title) { title.isOn = false; });
    QCoreApplication::processEvents();
    EXPECT_EQ(shown("titlePartHeader")->property("subtitle").toString(), "The tab title is off: no part shows.");
    ASSERT_NE(shown("titlePartSetTitle"), nullptr);
    click("titlePartTitleSwitch");
    EXPECT_TRUE(look->title().isOn);
    EXPECT_EQ(shown("titlePartSetTitle"), nullptr);
    EXPECT_EQ(shown("titlePartHeader")->property("subtitle").toString(), "Where you are");

    // The command's note; Escape closes the menu.
    click(shown("titleChip command"));
    EXPECT_NE(shown("titlePartCommandNote"), nullptr);
    EXPECT_EQ(shown("titlePartFolders"), nullptr);
    QTest::keyClick(h->window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->open().has_value());

    // The title bar's menu: its separator presets and box edit the same field.
    controller->toggle({{"kind", "titleBar"}});
    QCoreApplication::processEvents();
    ASSERT_EQ(menus().size(), 1u);
    auto* menu = menus()[0];
    auto* box = findItem(menu, "textBoxInput");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("text").toString(), QString::fromUtf8(" \u2014 "));
    EXPECT_EQ(findItem(menu, "menuTitle")->property("text").toString(), "Dash");
    click(box);
    QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h->window.get(), "::");
    QCoreApplication::processEvents();
    EXPECT_EQ(look->title().separator, "::");
    EXPECT_EQ(findItem(menu, "menuTitle")->property("text").toString(), "Your own");
    // The tab's own control shows the same.
    auto* tabBox = findItem(find("titleSeparatorRow"), "textBoxInput");
    EXPECT_EQ(tabBox->property("text").toString(), "::");
    EXPECT_FALSE(findItem(menu, "titleBarOffNote")->isVisible());
    saveArtefact(h->render(1300, 900), "terminal-pane-title-bar-menu.png");

    // "Add Text" there opens the new part in the title while the title is on.
    click(findItem(menu, "titleBarAddText"));
    EXPECT_EQ(look->open(), Target::titlePart("text-1", Anchor::title()));
    EXPECT_TRUE(shown("titleChip text-1")->property("isOpen").toBool());

    // A text part's words, tidied; "Remove" closes its menu before the part goes.
    click(shown("titleChip text-1"));
    ASSERT_EQ(look->open(), Target::titlePart("text-1", Anchor::list()));
    auto* words = findItem(shown("titlePartTextRow"), "textBoxInput");
    click(words);
    QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
    paste("on\tcall");
    typeInto(h->window.get(), " now");
    QCoreApplication::processEvents();
    EXPECT_EQ(look->title().parts.back().text, "oncall now");
    EXPECT_EQ(chips("titleShown").last(), "oncall now");
    // Typing kept the menu and its field: the chips stayed as they were.
    EXPECT_EQ(findItem(shown("titlePartTextRow"), "textBoxInput"), words);
    click("titlePartRemove");
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(menus().empty());
    EXPECT_EQ(look->title().parts.size(), 5u);
    const auto design = saved();
    EXPECT_EQ(design.separator, "::");
    EXPECT_EQ(design.folders, 2);
    EXPECT_EQ(design.parts.size(), 5u);
}

TEST_F(TitleTabView, TheIconPickerSearchesPicksTypesAndClears) {
    click(shown("titleChip folder"));
    click("titlePartIcon");
    auto* symbols = shown("iconSymbols");
    ASSERT_NE(symbols, nullptr) << "the picker opens on symbols without an icon";

    // Searching for arrow: the seven symbols whose words hold it, in list order.
    type(findItem(symbols, "searchField"), "arrow");
    auto tiles = quillfen::ui::viewtest::shownInTree(symbols, "glyphTile");
    std::erase_if(tiles, [](const QQuickItem* item) { return item->objectName() != "glyphTile"; });
    ASSERT_EQ(tiles.size(), 7u);
    EXPECT_EQ(tiles[0]->property("help").toString(), "arrow oh-my-zsh robbyrussell");
    click(tiles[1]);
    EXPECT_EQ(look->title().parts[0].icon, "\u2192");
    EXPECT_EQ(text("titlePartIcon"), QString::fromUtf8("\u2192"));
    EXPECT_NE(shown("titlePartClearIcon"), nullptr);
    EXPECT_TRUE(tiles[1]->property("selected").toBool());
    EXPECT_EQ(shown("titleChip folder")->property("title").toString(), QString::fromUtf8("\u2192 Folder"));
    // Nothing found names what was looked for.
    type(findItem(symbols, "searchField"), "zzz");
    EXPECT_EQ(findItem(symbols, "searchNote")->property("text").toString(),
              QString::fromUtf8("Nothing named \u201Czzz\u201D. Under Emoji or text, any text can be the icon."));
    saveArtefact(h->render(1300, 900), "terminal-pane-title-icon-picker.png");

    // The Nerd Font grid, or the note when no Nerd Font is installed.
    click("mode Nerd Font");
    if (installedNerdFontFamily()) {
        EXPECT_NE(shown("iconNerd"), nullptr);
    } else {
        EXPECT_NE(shown("iconNoNerdFont"), nullptr);
        EXPECT_EQ(shown("iconNerd"), nullptr);
    }

    // Any text, tidied: a tab dropped, at most 40 characters.
    click("mode Emoji or text");
    auto* field = findItem(shown("iconText"), "emojiText");
    ASSERT_NE(field, nullptr);
    click(field);
    paste("\tok");
    EXPECT_EQ(look->title().parts[0].icon, "\u2192ok");
    click(field);
    QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h->window.get(), "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI");
    QCoreApplication::processEvents();
    EXPECT_EQ(look->title().parts[0].icon, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    EXPECT_EQ(field->property("text").toString(), "abcdefghijklmnopqrstuvwxyz0123456789ABCD");

    // "No icon" clears it and is then disabled, as the menu's button shows "None".
    auto* none = shown("iconNone");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isEnabled());
    click(none);
    EXPECT_EQ(look->title().parts[0].icon, "");
    EXPECT_FALSE(none->isEnabled());
    EXPECT_EQ(text("titlePartIcon"), "None");
    EXPECT_EQ(shown("titlePartClearIcon"), nullptr);
    EXPECT_EQ(saved().parts[0].icon, "");
}

} // namespace
