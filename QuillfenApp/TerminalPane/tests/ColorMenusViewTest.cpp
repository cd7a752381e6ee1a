/*
 * Opens the preview's command, lists and window menus with simulated mouse clicks and checks their
 * effect on the shared look, on what is drawn and on the saved custom scheme. A test finds a piece
 * of the preview, clicks it, fetches the open menu through editor(), then flips its switches or
 * sends the signals of its colour controls. Events are processed after these actions so that
 * handlers and bindings catch up before the next check. Where saved values matter, settle() comes
 * before the scheme is loaded back.
 */
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPane/LookPreviewModel.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::settings::TerminalLook::Target;
using quillfen::colors::SyntaxColor;
using quillfen::colors::SyntaxRole;
using quillfen::settings::RGB;

namespace {

// The preview is found by its objectName. At x 20 and 860 wide it ends at 880, inside the 900 wide
// window the tests render, and its height limit of 640 keeps it within the 1000 of height.
const QByteArray previewHost = R"(
Item {
    id: root
    required property LookController look
    TerminalLookPreview { objectName: "preview"; x: 20; y: 20; width: 860; look: root.look; maxHeight: 640 }
}
)";

// The command, lists and window menus, each opened from its piece of the preview.
class ColorMenusView : public quillfen::terminallook::fixture::LookTest {
protected:
    // The order matters: the base set-up comes first because the controller is built on the
    // fixture's look, and the QML root requires the controller as a property. Rendering once gives
    // the items their sizes and places before a test clicks them.
    void SetUp() override {
        LookTest::SetUp();
        controller = std::make_unique<LookController>(*look);
        h = std::make_unique<Harness>(previewHost, QVariantMap{{"look", QVariant::fromValue(controller.get())}});
        ASSERT_TRUE(h->root);
        h->render(900, 1000);
    }
    // The window goes first, because its QML still holds a plain pointer to the controller.
    void TearDown() override {
        h.reset();
        controller.reset();
    }

    LookPreviewModel* model() const { return h->find("preview")->property("model").value<LookPreviewModel*>(); }
    // Keeps only the items whose objectName equals the name exactly, so that counts and indexes
    // refer to those items alone.
    std::vector<QQuickItem*> shown(const char* name) const {
        auto items = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), name);
        std::erase_if(items, [&](const QQuickItem* item) { return item->objectName() != QLatin1String(name); });
        return items;
    }
    // Returns the first shown piece whose target has this kind. An empty text accepts whatever the
    // piece says; null means no match.
    QQuickItem* piece(const char* kind, const QString& text = {}) const {
        for (QQuickItem* item : shown("previewPiece")) {
            const auto target = item->property("target").toMap();
            if (target.value("kind").toString() == QLatin1String(kind) &&
                (text.isEmpty() || item->property("pieceText").toString() == text)) {
                return item;
            }
        }
        return nullptr;
    }
    // The position is relative to the item and goes through the window, so the click lands on
    // whatever lies on top there.
    void click(QQuickItem* item, double x, double y) {
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, at(item, x, y));
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* item) { click(item, item->width() / 2, item->height() / 2); }
    // The open menu's editor, or none.
    QQuickItem* editor(const char* name) const {
        // Two open menus count as a failure just like none, so a menu left behind by an earlier
        // step makes the caller's check fail.
        const auto menus = shown("lookMenu");
        if (menus.size() != 1) {
            return nullptr;
        }
        return findItem(menus[0], QString::fromLatin1(name));
    }
    // A failed ASSERT in this helper ends the helper only; the test is marked as failed but
    // carries on with its next line.
    void flip(QQuickItem* menu, const char* switchName) {
        auto* row = findItem(menu, QString::fromLatin1(switchName));
        ASSERT_TRUE(row) << switchName;
        auto* control = findItem(row, "menuSwitch");
        ASSERT_TRUE(control);
        click(control);
    }
    // Checks both sides of closing: the look has no open target, and no menu remains on screen.
    void closeMenu() {
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_FALSE(look->open().has_value());
        ASSERT_TRUE(shown("lookMenu").empty());
    }
    // Clicks 30 from the right edge and 8 below the top, a spot where the background itself has to
    // take the click and open the window's target.
    void openWindowMenu() {
        auto* background = h->find("previewBackground");
        ASSERT_TRUE(background);
        click(background, background->width() - 30, 8);
        ASSERT_EQ(look->open(), Target::window());
    }
    // The ink of a command piece, as drawn.
    QColor ink(const QString& text) const {
        // A missing piece gives an invalid QColor, so a comparison with a real colour fails
        // without touching a null item.
        auto* item = piece("command", text);
        return item ? findItem(item, "pieceLabel")->property("color").value<QColor>() : QColor();
    }

    // Declared before the harness, so that even without TearDown the harness would be destroyed
    // first.
    std::unique_ptr<LookController> controller;
    std::unique_ptr<Harness> h;
};

// Goes through the states in order: colours off with the menu greyed out, colours switched on from
// the window menu, then each step of colouring a command. The later steps rely on the earlier ones
// having left the colours in use.
TEST_F(ColorMenusView, TheCommandMenuWaitsForTheColoursThenColoursEachRole) {
    ASSERT_FALSE(look->colorsInUse());
    auto* command = piece("command", "ls");
    ASSERT_TRUE(command);
    click(command);
    ASSERT_EQ(look->open(), Target::command(0));
    QQuickItem* menu = editor("commandMenu");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(findItem(menu, "commandHeader")->isEnabled()) << "greyed out while the colours are off";
    auto* note = findItem(menu, "commandNote");
    ASSERT_TRUE(note && note->isVisible());
    EXPECT_EQ(note->property("text").toString(),
              QString::fromUtf8("Needs \u201CUse these colors in my terminals\u201D, under Colors below."));
    closeMenu();

    // "Use" in the window menu makes the command menu usable.
    openWindowMenu();
    QQuickItem* window = editor("windowMenu");
    ASSERT_TRUE(window);
    EXPECT_TRUE(findItem(window, "windowNote")->isVisible());
    flip(window, "useSwitch");
    EXPECT_TRUE(look->colorsInUse());
    EXPECT_FALSE(findItem(window, "windowNote")->isVisible());
    closeMenu();

    click(piece("command", "ls"));
    // Fetched anew, because the pointer from before belongs to the menu that was closed.
    menu = editor("commandMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(findItem(menu, "commandHeader")->isEnabled());
    EXPECT_FALSE(findItem(menu, "commandNote")->isVisible());
    // The switch may start on or off. It is brought to off first, so that the hidden rows and the
    // switching on are both checked either way.
    const bool wasColouring = look->syntaxColors();
    if (wasColouring) {
        flip(menu, "colorItSwitch");
        ASSERT_FALSE(look->syntaxColors());
    }
    EXPECT_FALSE(findItem(menu, "commandRows")->isVisible()) << "no rows while the command is not coloured";
    flip(menu, "colorItSwitch");
    ASSERT_TRUE(look->syntaxColors());
    // The row indexes below depend on this exact list of ten: row 0 edits the command role and row
    // 4 the option role.
    auto rows = quillfen::ui::viewtest::shownInTree(findItem(menu, "commandRows"), "syntaxRow");
    std::erase_if(rows, [](const QQuickItem* item) { return item->objectName() != "syntaxRow"; });
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0]->property("title").toString(), "Commands");
    // The command row shows ANSI 2 from the defaults; option and operator offer "As it is".
    EXPECT_EQ(findItem(rows[0], "syntaxColor")->property("value").toString(), "ansi:2");
    EXPECT_EQ(findItem(rows[0], "syntaxColor")->property("standardTitle").toString(), "");
    EXPECT_EQ(findItem(rows[4], "syntaxColor")->property("standardTitle").toString(), "As it is");
    EXPECT_EQ(findItem(rows[8], "syntaxColor")->property("standardTitle").toString(), "As it is");
    saveArtefact(h->render(900, 1000), "terminal-look-command-menu.png");

    // A role's colour reaches the look's colours and the preview's command lines.
    QMetaObject::invokeMethod(findItem(rows[4], "syntaxColor"), "edited", Q_ARG(QString, "ansi:5"));
    QCoreApplication::processEvents();
    EXPECT_EQ(look->colors().syntax.at(SyntaxRole::option), SyntaxColor::ansi(5));
    // "ansi:5" refers to the scheme's palette, so the expected ink is read from entry 5 and not
    // written out as a fixed colour.
    const auto& ansi5 = look->colors().ansi[5];
    EXPECT_EQ(ink("-A"), QColor(ansi5.red, ansi5.green, ansi5.blue));
    QMetaObject::invokeMethod(findItem(rows[0], "syntaxColor"), "edited", Q_ARG(QString, "#102030"));
    QCoreApplication::processEvents();
    // The hex text splits into its three bytes, red 0x10, green 0x20 and blue 0x30.
    EXPECT_EQ(look->colors().syntax.at(SyntaxRole::command), SyntaxColor::rgb(RGB{0x10, 0x20, 0x30}));
    EXPECT_EQ(ink("ls"), QColor(0x10, 0x20, 0x30));
    // "As it is" removes the entry.
    QMetaObject::invokeMethod(findItem(rows[4], "syntaxColor"), "edited", Q_ARG(QString, "standard"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->colors().syntax.contains(SyntaxRole::option));
    closeMenu();
    settle();
    // A separate store on the same paths loads the scheme, so the checks see what was saved and
    // not the look's state in memory.
    const auto saved = quillfen::colors::ColorStore(home.paths()).load(std::string(quillfen::colors::ColorStore::customSchemeID));
    EXPECT_EQ(saved.syntax.at(SyntaxRole::command), SyntaxColor::rgb(RGB{0x10, 0x20, 0x30}));
    EXPECT_FALSE(saved.syntax.contains(SyntaxRole::option));
}

// The menu is opened while the colours are off and stays open while they are turned on directly in
// the look, so its header and note have to follow a change made outside the menu.
TEST_F(ColorMenusView, TheListsMenuColoursTheListingOnceTheColoursAreOn) {
    auto* src = piece("lists", "src");
    ASSERT_TRUE(src);
    click(src);
    QQuickItem* menu = editor("listsMenu");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(findItem(menu, "listsHeader")->isEnabled());
    EXPECT_TRUE(findItem(menu, "listsNote")->isVisible());
    look->setColorsInUse(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(findItem(menu, "listsHeader")->isEnabled()) << "usable at once";
    EXPECT_FALSE(findItem(menu, "listsNote")->isVisible());
    // Works from either starting value. From on, the first flip turns it off and the second back
    // on; from off, the first flip turns it on and the second is skipped.
    const bool before = look->listColors();
    flip(menu, "colorThemSwitch");
    EXPECT_EQ(look->listColors(), !before);
    if (!look->listColors()) {
        flip(menu, "colorThemSwitch");
    }
    ASSERT_TRUE(look->listColors());
    // The piece is looked up again, as the earlier pointer was taken before the colours changed.
    auto* label = findItem(piece("lists", "src"), "pieceLabel");
    EXPECT_TRUE(label->property("font").value<QFont>().bold());
    const auto& blue = look->colors().ansi[4];
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(blue.red, blue.green, blue.blue));
    closeMenu();
}

TEST_F(ColorMenusView, TheWindowWellsEditTheSchemeAndTheCursorGoesBackToItsOwn) {
    // Clears both optional colours, so the captions start from "own" whatever the default scheme
    // holds.
    look->editColors([](quillfen::colors::ColorScheme& scheme) {
        scheme.cursor.reset();
        scheme.selectionBackground.reset();
    });
    openWindowMenu();
    QQuickItem* menu = editor("windowMenu");
    ASSERT_TRUE(menu);
    auto columns = quillfen::ui::viewtest::shownInTree(menu, "wellColumn");
    std::erase_if(columns, [](const QQuickItem* item) { return item->objectName() != "wellColumn"; });
    ASSERT_EQ(columns.size(), 4u);
    // Reads whichever of the two is visible, the plain caption or the clear button. The added "
    // (button)" lets a check tell them apart even if their texts were equal.
    const auto caption = [&](int column) {
        auto* own = findItem(columns[column], "wellCaption");
        auto* clear = findItem(columns[column], "wellClear");
        return own->isVisible() ? own->property("text").toString() : clear->property("text").toString() + " (button)";
    };
    EXPECT_EQ(caption(0), "Background");
    EXPECT_EQ(caption(2), "Cursor: own");
    EXPECT_EQ(caption(3), "Selection: own");
    const auto& scheme = look->colors();
    // Within this test the name hides the fixture's shown(); it gives the colour in one column's
    // well.
    const auto shown = [&](int column) {
        return findItem(columns[column], "windowWell")->property("color").value<QColor>();
    };
    // With no colour of their own set, the wells show substitutes from the scheme: the foreground
    // for the cursor and ANSI 8 for the selection.
    EXPECT_EQ(shown(2), QColor(scheme.foreground.red, scheme.foreground.green, scheme.foreground.blue));
    EXPECT_EQ(shown(3), QColor(scheme.ansi[8].red, scheme.ansi[8].green, scheme.ansi[8].blue));
    saveArtefact(h->render(900, 1000), "terminal-look-window-menu.png");

    // Off, the wells still edit the scheme, and the preview draws it.
    ASSERT_FALSE(look->colorsInUse());
    QMetaObject::invokeMethod(findItem(columns[0], "windowWell"), "picked", Q_ARG(QColor, QColor::fromRgbF(0.1, 0.2, 0.3)));
    QMetaObject::invokeMethod(findItem(columns[2], "windowWell"), "picked", Q_ARG(QColor, QColor(200, 100, 50)));
    QCoreApplication::processEvents();
    // 0.1 of 255 is 25.5 and becomes 26, 0.2 is exactly 51, and 0.3 is 76.5 and becomes 77.
    // Cutting off the fraction would give 25 and 76 instead.
    EXPECT_EQ(look->colors().background, (RGB{26, 51, 77})) << "each byte rounded";
    EXPECT_EQ(look->colors().cursor, (RGB{200, 100, 50}));
    EXPECT_EQ(model()->background(), QColor(26, 51, 77));
    // A cursor colour now exists, so the column shows the clear button in place of the caption.
    EXPECT_EQ(caption(2), QString::fromUtf8("Cursor \u2715 (button)"));
    click(findItem(columns[2], "wellClear"));
    EXPECT_FALSE(look->colors().cursor.has_value()) << "back to the terminal's own";
    EXPECT_EQ(caption(2), "Cursor: own");
    EXPECT_EQ(look->open(), Target::window()) << "the menu stays open";
    closeMenu();
    settle();
    const auto saved = quillfen::colors::ColorStore(home.paths()).load(std::string(quillfen::colors::ColorStore::customSchemeID));
    // The background edit is kept although the colours were never put in use, and the cleared
    // cursor is saved as absent, not as the colour picked before.
    EXPECT_EQ(saved.background, (RGB{26, 51, 77}));
    EXPECT_FALSE(saved.cursor.has_value());
}

} // namespace
