/*
 * Drives the rendered pane on its Colors and Apps tabs with simulated mouse and key events, then
 * compares what the items show with what the look and the files on disk hold. Each test builds a
 * controller over the fixture's look and defaults and hands it to show(), which loads and draws
 * the pane, so a stored setting such as the tab has to be written before that. Input and direct
 * changes to the look are followed by processEvents(), because the view catches up through the
 * event loop. Saved colours are read back through a new ColorStore, and only after settle().
 */
#include <QCoreApplication>

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <filesystem>
#include <string>

#include <algorithm>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/ColorsController.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "ViewTesting.hpp"
#include "platform/Desktop/Defaults.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;

namespace {

// The Terminal section on a temporary home with the shared look, opened on Colors.
class ColorsTabView : public quillfen::terminallook::fixture::LookTest {
protected:
    // The environment is changed before the base set-up runs, so whatever that looks up through
    // these variables already goes to the temporary home.
    void SetUp() override {
        // No desktop entries or programs but the test's own.
        home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
        home.setEnv("PATH", (home.root() / "bin").string());
        LookTest::SetUp();
        // Written before a test builds its controller, so the pane opens on this tab. The Apps
        // test overwrites it in the same way.
        defaults.set("terminalTab", "colors");
    }

    // The harness comes back even when the QML failed to load, with a null root and nothing
    // rendered, so callers assert on root first. It gets a plain pointer to the controller, which
    // therefore has to outlive it. The tests declare the controller first, so it is destroyed
    // last.
    std::unique_ptr<Harness> show(TerminalPaneController& terminal, int width = 800, int height = 1500) {
        auto h = std::make_unique<Harness>("TerminalPane { }", QVariantMap{{"terminal", QVariant::fromValue(&terminal)}});
        if (h->root) {
            h->render(width, height);
        }
        return h;
    }

    // The gallery's tiles on screen, in order.
    static QStringList tiles(const Harness& h) {
        QStringList out;
        auto* gallery = h.find("schemeGallery");
        for (auto* item : quillfen::ui::viewtest::shownInTree(gallery, "scheme-")) {
            if (item->objectName().startsWith("scheme-") && item->isVisible()) {
                // The prefix "scheme-" is 7 characters long, so a selected "scheme-preset:nord" is
                // listed as "preset:nord*". The star lets one list comparison check order and
                // selection together.
                out << item->objectName().mid(7) + (item->property("isSelected").toBool() ? "*" : "");
            }
        }
        return out;
    }

    // The click goes through the window at the item's centre, so an item that is covered or
    // disabled does not react as it would to a direct call. Events are processed before returning,
    // so callers can check the result at once.
    static void click(Harness& h, const QQuickItem* item) {
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(item, item->width() / 2, item->height() / 2));
        QCoreApplication::processEvents();
    }

    const quillfen::colors::ColorScheme& preset(const std::string& id) const {
        for (const auto& [presetID, scheme] : look->presets()) {
            if (presetID == id) {
                return scheme;
            }
        }
        // An unknown id ends the test with an exception, so no comparison runs against a wrong
        // scheme.
        throw std::runtime_error("no preset " + id);
    }

    // The path is taken from the base class's temporary home, which is constructed before this
    // member. Settings written by one part of a test stay in that home.
    quillfen::platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
};

TEST_F(ColorsTabView, TheGalleryFiltersSearchesAndFoldsAndAFreshTabForgetsAllButTheFold) {
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    auto h = show(terminal);
    ASSERT_TRUE(h->root);
    // The number is pinned here because the fold's label, the search placeholder and the unfolded
    // list below all repeat it.
    ASSERT_EQ(look->presets().size(), 13u);
    // The dark default is a built-in scheme: no "Yours"; folded, the row holding it.
    EXPECT_EQ(tiles(*h), (QStringList{"preset:gruvbox-light", "preset:monokai", "preset:nord", "preset:one-dark*"}));
    auto* fold = h->find("schemeFold");
    ASSERT_TRUE(fold);
    EXPECT_TRUE(fold->isVisible());
    EXPECT_EQ(fold->property("text").toString(), "Show All (13)");
    EXPECT_EQ(h->find("schemeSearch")->property("placeholderText").toString(), "Search 13 schemes");
    EXPECT_TRUE(h->find("colorsOffNote")->isVisible());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors.png");

    // Unfolding is written to the defaults at once, and that is why it outlives the change of tab
    // at the end of this test.
    click(*h, fold);
    EXPECT_EQ(defaults.string("colorsFold.schemes"), "open");
    EXPECT_EQ(tiles(*h).size(), 13);
    EXPECT_EQ(fold->property("text").toString(), "Show Less");
    // Four columns at this width, the last row filled up with empty cells.
    auto* gallery = h->find("schemeGallery");
    const auto* first = h->find("scheme-preset:catppuccin-latte");
    // With four columns the fifth tile, index 4, falls in row 1, column 0: the same x as the first
    // tile and a greater y. It also begins the row that was shown while folded, indices 4 to 7.
    const auto* fifth = h->find("scheme-preset:gruvbox-light");
    ASSERT_TRUE(first && fifth && gallery);
    EXPECT_EQ(first->mapToItem(gallery, {0, 0}).x(), fifth->mapToItem(gallery, {0, 0}).x());
    EXPECT_GT(fifth->mapToItem(gallery, {0, 0}).y(), first->mapToItem(gallery, {0, 0}).y());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors-all.png");

    // The search: blanks and case do not count; a search shows every match, unfolded.
    auto* search = h->find("schemeSearch");
    // Typed keys go to the item with focus, so the field has to take it before any text is sent.
    search->forceActiveFocus();
    typeInto(h->window.get(), "  Solar ");
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles(*h), (QStringList{"preset:solarized-dark", "preset:solarized-light"}));
    EXPECT_FALSE(fold->isVisible());
    // This is added to what the field already holds: "  Solar " and "zzz" make "  Solar zzz". The
    // note below quotes that text with its leading blanks, although matching ignores them.
    typeInto(h->window.get(), "zzz");
    QCoreApplication::processEvents();
    EXPECT_TRUE(tiles(*h).isEmpty());
    auto* none = h->find("noSchemeNote");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->property("text").toString(), QString::fromUtf8("No scheme named like “  Solar zzz”."));

    // The filter, with the search emptied.
    QTest::keyClick(h->window.get(), Qt::Key_A, Qt::ControlModifier);
    // Replaces the selected text with nothing. Left in place, the search would still match no
    // scheme and the filter would have nothing to show.
    QTest::keyClick(h->window.get(), Qt::Key_Backspace);
    click(*h, h->find("filter-light"));
    EXPECT_EQ(tiles(*h), (QStringList{"preset:catppuccin-latte", "preset:gruvbox-light", "preset:one-light",
                                      "preset:solarized-light", "preset:tokyo-night-day"}));
    // A filter alone hides the fold too, even with an empty search.
    EXPECT_FALSE(fold->isVisible());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors-light.png");

    // Another tab and back: the filter and search start afresh, the fold stays open.
    terminal.setTab("font");
    QCoreApplication::processEvents();
    // Leaving the tab removes its items, so the gallery, fold and search pointers from above must
    // not be used after this. The checks below find each item anew.
    EXPECT_FALSE(h->find("schemeGallery"));
    terminal.setTab("colors");
    QCoreApplication::processEvents();
    EXPECT_EQ(h->find("schemeSearch")->property("text").toString(), "");
    // All 13 tiles prove two things: the light filter is gone, as it would leave 5, and the fold
    // is still open, as a folded gallery would show 4.
    EXPECT_EQ(tiles(*h).size(), 13);
    EXPECT_EQ(h->find("schemeFold")->property("text").toString(), "Show Less");
}

TEST_F(ColorsTabView, HoverPreviewsASchemeAndAPickMakesItTheColoursInUse) {
    // Folded, the gallery would show only the row with the selected scheme, and dracula is not in
    // it. Both tiles have to be on screen to be hovered.
    defaults.set("colorsFold.schemes", "open");
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    ColorsController& colors = *terminal.colors();
    auto h = show(terminal);
    ASSERT_TRUE(h->root);
    auto* dracula = h->find("scheme-preset:dracula");
    auto* nord = h->find("scheme-preset:nord");
    ASSERT_TRUE(dracula && nord);

    // From one tile straight onto the next: the preview stays on the second, whatever
    // order the leave and enter come in.
    QTest::mouseMove(h->window.get(), at(dracula, 30, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(colors.previewedId(), "preset:dracula");
    ASSERT_TRUE(colors.previewed());
    EXPECT_EQ(*colors.previewed(), preset("dracula"));
    // The live preview above the tab draws the hovered scheme.
    auto* preview = h->find("lookPreview")->property("item").value<QQuickItem*>();
    // The preview is held in the item property of lookPreview, and its model supplies the colours
    // to compare.
    ASSERT_TRUE(preview);
    auto* previewModel = preview->property("model").value<QObject*>();
    ASSERT_TRUE(previewModel);
    // Reads the model again on each call, so the same check serves during the hover and after it.
    const auto background = [&] { return previewModel->property("background").value<QColor>(); };
    const auto& hovered = preset("dracula").background;
    EXPECT_EQ(background(), QColor(hovered.red, hovered.green, hovered.blue));
    // Its title bar says which scheme it shows and how to keep it, with the eye.
    const auto note = [&]() -> std::string {
        // A hidden note gives an empty string, so one comparison covers both its text and its
        // absence.
        auto* shown = findItem(preview, "previewingNote");
        auto* words = findItem(shown, "previewingText");
        return shown && shown->isVisible() && words ? words->property("text").toString().toStdString() : "";
    };
    EXPECT_EQ(note(), "Previewing " + preset("dracula").name + " \u00B7 click to use");
    ASSERT_TRUE(findItem(preview, "previewingNote"));
    const auto children = findItem(preview, "previewingNote")->childItems();
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                            [](QQuickItem* child) { return child->property("name").toString() == "eye"; }));
    // The window's title stays left of the note.
    auto* title = findItem(preview, "previewTitle");
    ASSERT_TRUE(title);
    auto* shownNote = findItem(preview, "previewingNote");
    // Both rectangles are mapped to the scene, because positions within different parents cannot
    // be compared directly.
    const QRectF titleArea = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
    const QRectF noteArea = shownNote->mapRectToScene(QRectF(0, 0, shownNote->width(), shownNote->height()));
    // A title squeezed to no width would pass the next check without being readable.
    EXPECT_GT(titleArea.width(), 0);
    EXPECT_LE(titleArea.right(), noteArea.left()) << "the title runs under the previewing note";
    saveArtefact(h->window->grabWindow(), "terminal-colors-previewing-note.png");
    QTest::mouseMove(h->window.get(), at(nord, 30, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(colors.previewedId(), "preset:nord");
    // Plays the late leave by hand: dracula reports that the pointer has gone while nord is
    // previewed. A leave may only end the preview of its own scheme.
    colors.hover("preset:dracula", false);
    EXPECT_EQ(colors.previewedId(), "preset:nord");
    QTest::mouseMove(h->window.get(), QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(colors.previewed());
    // With the pointer off the tiles, the preview returns to the look's own colours, which
    // hovering never changed.
    const auto& own = look->colors().background;
    EXPECT_EQ(background(), QColor(own.red, own.green, own.blue));
    EXPECT_EQ(note(), "") << "the note goes with the preview";

    // Picking while the colours are off turns them on and writes the selection.
    EXPECT_FALSE(look->colorsInUse());
    QTest::mouseMove(h->window.get(), at(dracula, 30, 30));
    click(*h, dracula);
    // The pick ends the preview although the pointer is still on the tile.
    EXPECT_FALSE(colors.previewed());
    EXPECT_EQ(look->colors(), preset("dracula"));
    EXPECT_TRUE(look->colorsInUse());
    EXPECT_FALSE(h->find("colorsOffNote")->isVisible());
    EXPECT_TRUE(h->find("useColors")->property("isOn").toBool());
    // Has to come before the store is read, as the files are checked for what the pick saved.
    settle();
    const quillfen::colors::ColorStore store(home.paths());
    ASSERT_TRUE(store.readSelection());
    // A picked preset is saved as the custom scheme, so the selection names that and not
    // "dracula". The colours themselves are compared on the next line.
    EXPECT_EQ(store.readSelection()->scheme, quillfen::colors::ColorStore::customSchemeID);
    EXPECT_EQ(store.load("custom").ansi, preset("dracula").ansi);
    EXPECT_GE(shellsTold, 1);
    dracula = h->find("scheme-preset:dracula");
    EXPECT_TRUE(dracula->property("isSelected").toBool());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors-picked.png");

    // A colour changed by hand: "Yours" comes first, selected; a click on it does nothing.
    auto* everyColor = h->find("everyColorHeader");
    // The wells are folded away until this header is clicked, and the test needs the one for ANSI
    // 1 visible.
    click(*h, everyColor);
    auto* well = h->find("ansiWell1");
    ASSERT_TRUE(well && well->isVisible());
    // Stands in for choosing a colour in the well. The string #123456 becomes the bytes 0x12,
    // 0x34, 0x56 in ANSI slot 1.
    QMetaObject::invokeMethod(well, "picked", Q_ARG(QColor, QColor("#123456")));
    EXPECT_EQ(look->colors().ansi[1], (quillfen::color::RGB{0x12, 0x34, 0x56}));
    QCoreApplication::processEvents();
    auto* yours = h->find("scheme-yours");
    ASSERT_TRUE(yours && yours->isVisible());
    EXPECT_TRUE(yours->property("isSelected").toBool());
    EXPECT_EQ(yours->property("title").toString(), "Yours");
    // The gallery's value nests rows, then tiles, each a map. Index 0 twice is therefore the first
    // tile of the first row.
    const auto firstTile = colors.gallery("", "all", 760, true).value("rows").toList().at(0).toList().at(0).toMap();
    EXPECT_EQ(firstTile.value("id").toString(), "yours");
    EXPECT_EQ(firstTile.value("help").toString(), "Changed by hand: pick a scheme to start over from it");
    EXPECT_FALSE(h->find("scheme-preset:dracula")->property("isSelected").toBool());
    // A copy, not a reference: a reference would compare the scheme with itself after the click.
    const auto before = look->colors();
    click(*h, yours);
    EXPECT_EQ(look->colors(), before);
    QTest::mouseMove(h->window.get(), at(yours, 30, 30));
    QCoreApplication::processEvents();
    EXPECT_FALSE(colors.previewed());
    settle();
    EXPECT_EQ(quillfen::colors::ColorStore(home.paths()).load("custom").ansi[1], (quillfen::color::RGB{0x12, 0x34, 0x56}));

    // Another tab takes the preview away.
    nord = h->find("scheme-preset:nord");
    QTest::mouseMove(h->window.get(), at(nord, 30, 30));
    QCoreApplication::processEvents();
    EXPECT_TRUE(colors.previewed());
    // The pointer does not move here, so the change of tab alone has to clear the preview.
    terminal.setTab("font");
    QCoreApplication::processEvents();
    EXPECT_FALSE(colors.previewed());
}

TEST_F(ColorsTabView, BeyondThePromptFoldsOutEveryColourAndWaitsForTheColours) {
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    auto h = show(terminal);
    ASSERT_TRUE(h->root);
    // Off: the rows are greyed out, there is no note about the terminals' own settings.
    EXPECT_FALSE(h->find("beyondRows")->isEnabled());
    EXPECT_FALSE(h->find("nativeNote")->isVisible());
    EXPECT_FALSE(h->find("everyColor")->isVisible());

    look->setColorsInUse(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h->find("beyondRows")->isEnabled());
    // These clicks work only now that the rows are enabled, since a disabled item gets no mouse
    // events.
    click(*h, h->find("syntaxSwitch"));
    EXPECT_TRUE(look->syntaxColors());
    click(*h, h->find("listsSwitch"));
    EXPECT_TRUE(look->listColors());

    // Folded out: the window's wells and the sixteen; the command line's rows only while
    // it is coloured.
    click(*h, h->find("everyColorHeader"));
    EXPECT_TRUE(h->find("everyColor")->isVisible());
    EXPECT_TRUE(h->find("windowWells")->isVisible());
    EXPECT_TRUE(h->find("syntaxRows")->isVisible());
    // Changed on the look and not through the switch, to show that the rows follow the state
    // wherever it is changed from.
    look->setSyntaxColors(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(h->find("syntaxRows")->isVisible());
    EXPECT_TRUE(h->find("windowWells")->isVisible());
    look->setSyntaxColors(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h->find("syntaxRows")->isVisible());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors-beyond-unfolded.png");

    // The sixteen colours under their names.
    auto* grid = h->find("ansiGrid");
    ASSERT_TRUE(grid);
    QStringList heading;
    for (auto* child : grid->childItems()) {
        // The grid's children include the wells, which have a title. Keeping those with a text but
        // no title leaves the column headings.
        if (child->property("text").isValid() && !child->property("title").isValid()) {
            heading << child->property("text").toString();
        }
    }
    EXPECT_EQ(heading, (QStringList{"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"}));
    // Index 14 is 8 + 6: the bright half starts at 8, and 6 is Cyan in the headings above.
    EXPECT_EQ(h->find("ansiWell14")->property("title").toString(), "Bright cyan");
    const auto& ansi = look->colors().ansi;
    EXPECT_EQ(h->find("ansiWell9")->property("color").value<QColor>(), QColor(ansi[9].red, ansi[9].green, ansi[9].blue));

    // A terminal with its own colour settings: the note, readable while the colours are off.
    quillfen::testing::writeFile(home.config() / "kitty/kitty.conf", "font_size 12\n");
    // The file was written directly, so the look has to read its surroundings again before the
    // note can appear.
    look->reload();
    look->setColorsInUse(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(h->find("nativeNote")->isVisible());
    // An item counts as enabled only if its ancestors are, so this also shows that the note sits
    // outside the greyed-out rows.
    EXPECT_TRUE(h->find("nativeNote")->isEnabled());
    EXPECT_FALSE(h->find("beyondRows")->isEnabled());
    saveArtefact(h->render(800, 1500), "terminal-pane-colors-every-color.png");
}

TEST_F(ColorsTabView, TheAppsTablesColorsColumnWritesTheTerminalsOwnSettings) {
    // The entry and the settings file must both exist before reload(), and the tab must be stored
    // before the controller is built.
    std::filesystem::create_directories(home.data() / "applications");
    quillfen::testing::writeFile(home.data() / "applications/kitty.desktop",
                                 "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n");
    quillfen::testing::writeFile(home.config() / "kitty/kitty.conf", "font_size 12\n");
    look->reload();
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    auto h = show(terminal, 800, 1300);
    ASSERT_TRUE(h->root);
    // One row exactly, because the fixture hides the machine's own desktop entries. Its id then
    // forms the name of the cell, so the test need not assume it.
    ASSERT_EQ(terminal.appRows().size(), 1);
    const QString id = terminal.appRows().at(0).toMap().value("id").toString();
    // The table's rows are made anew on each change: the cell is looked up each time.
    const auto colorSwitch = [&]() -> QQuickItem* {
        auto* cell = h->find(("cell-" + id + "-3").toUtf8().constData());
        // The switch is the last child of a toggle cell. A cell of another kind gives null, which
        // the assertions catch before the switch is used.
        return cell && cell->property("kind").toString() == "toggle" ? cell->childItems().last() : nullptr;
    };
    ASSERT_TRUE(colorSwitch());
    EXPECT_EQ(colorSwitch()->property("title").toString(), "Colors in kitty's own settings file");
    // Waits for "Use in my terminals", and says so.
    EXPECT_FALSE(colorSwitch()->isEnabled());
    auto* note = h->find("colorsNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    look->setColorsInUse(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(colorSwitch());
    EXPECT_TRUE(colorSwitch()->isEnabled());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(colorSwitch()->property("isOn").toBool());
    click(*h, colorSwitch());
    EXPECT_EQ(look->chosenNative(), (std::vector{quillfen::settings::NativeTerminal::kitty}));
    EXPECT_TRUE(colorSwitch()->property("isOn").toBool());
    // The user's own line has to survive next to the added include.
    const std::string conf = quillfen::testing::readFile(home.config() / "kitty/kitty.conf");
    EXPECT_NE(conf.find("font_size 12"), std::string::npos);
    EXPECT_NE(conf.find("include"), std::string::npos) << conf;
    saveArtefact(h->render(800, 1300), "terminal-pane-apps-colors.png");
    // Off puts the file back as it was.
    click(*h, colorSwitch());
    EXPECT_TRUE(look->chosenNative().empty());
    // Compared as a whole, so even a leftover blank line would fail.
    EXPECT_EQ(quillfen::testing::readFile(home.config() / "kitty/kitty.conf"), "font_size 12\n");
}

} // namespace
