#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QTest>

#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::look::TerminalLook::Target;
using Anchor = quillfen::look::TerminalLook::Anchor;

namespace {

class PromptView : public quillfen::terminallook::fixture::LookTest {
protected:
    // A test that chose the installed fonts gives the font manager back.
    void TearDown() override { setFontFamilySource({}); }
};

QString hexOf(const quillfen::color::RGB& rgb) { return QString::fromStdString(rgb.hex()); }

// Opens a choice menu by a click on its button and chooses the entry of that value: a
// click on it while it is in view, else the list's own choice of it (rows out of view
// are not made).
void pickEntry(Harness& h, QQuickItem* menu, const QString& value) {
    ASSERT_TRUE(menu);
    // A button just shown may still be moving into place: click where it settled.
    QPointF place;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        h.window->grabWindow();
        const QPointF now = menu->mapToScene(QPointF(0, 0));
        const bool still = now == place;
        place = now;
        return still;
    }));
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(menu, 8, menu->height() / 2));
    // The menu opens on a later turn of the event loop, later still on a busy machine.
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (auto* item : quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "menuList")) {
            list = item->objectName() == "menuList" ? item : list;
        }
        return list != nullptr;
    })) << "the menu did not open";
    h.window->grabWindow();
    QQuickItem* entry = nullptr;
    for (auto* row : quillfen::ui::viewtest::shownInTree(list, "entry:" + value)) {
        const QPointF centre = row->mapToItem(list, QPointF(row->width() / 2, row->height() / 2));
        if (row->objectName() == "entry:" + value && list->contains(centre) && centre.y() < list->height() - 40) {
            entry = row;
        }
    }
    if (entry) {
        QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(entry, entry->width() / 2, entry->height() / 2));
    } else {
        QMetaObject::invokeMethod(list, "chosen", Q_ARG(QString, value));
        QMetaObject::invokeMethod(list, "close");
    }
    QCoreApplication::processEvents();
}

const QByteArray paletteHost = R"(
Item {
    id: root
    required property LookController look
    property string value: "standard"
    property string standardTitle
    PaletteColorControl {
        objectName: "control"; x: 20; y: 20
        look: root.look; title: "Color"; standardTitle: root.standardTitle
        value: root.value
        onEdited: newValue => root.value = newValue
    }
}
)";

TEST_F(PromptView, PaletteColorControlOffersTheSchemesColoursAndAWellForAFixedOne) {
    LookController controller(*look);
    Harness h(paletteHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(500, 520);
    auto* menu = h.find("paletteMenu");
    auto* well = h.find("paletteWell");
    ASSERT_TRUE(menu && well);
    const auto& scheme = look->colors();

    // Without a standard name: the sixteen entries and "Custom color", none chosen.
    QVariantList choices = menu->property("choices").toList();
    ASSERT_EQ(choices.size(), 17);
    EXPECT_EQ(choices[3].toMap().value("title").toString(), "Yellow");
    EXPECT_EQ(choices[3].toMap().value("dot").value<QColor>().name(), hexOf(scheme.ansi[3]));
    EXPECT_EQ(choices[9].toMap().value("title").toString(), "Bright red");
    EXPECT_EQ(choices[16].toMap().value("title").toString(), "Custom color");
    EXPECT_EQ(choices[16].toMap().value("symbol").toString(), "eyedropper");
    EXPECT_EQ(h.find("menuTitle")->property("text").toString(), "None");
    EXPECT_FALSE(well->isVisible());

    // With it: the standard entry first, dotted in the foreground, and chosen.
    h.root->setProperty("standardTitle", "Terminal's text color");
    choices = menu->property("choices").toList();
    ASSERT_EQ(choices.size(), 18);
    EXPECT_EQ(choices[0].toMap().value("value").toString(), "standard");
    EXPECT_EQ(choices[0].toMap().value("dot").value<QColor>().name(), hexOf(scheme.foreground));
    EXPECT_EQ(h.find("menuTitle")->property("text").toString(), "Terminal's text color");

    pickEntry(h, menu, "ansi:3");
    EXPECT_EQ(h.root->property("value").toString(), "ansi:3");
    EXPECT_EQ(h.find("menuTitle")->property("text").toString(), "Yellow");
    EXPECT_FALSE(well->isVisible());

    // "Custom color" fixes the colour shown now, and the well appears with it.
    pickEntry(h, menu, hexOf(scheme.ansi[3]));
    EXPECT_EQ(h.root->property("value").toString(), hexOf(scheme.ansi[3]));
    EXPECT_EQ(h.find("menuTitle")->property("text").toString(), "Custom color");
    EXPECT_TRUE(well->isVisible());
    EXPECT_EQ(well->property("color").value<QColor>().name(), hexOf(scheme.ansi[3]));
    saveArtefact(h.render(500, 520), "terminal-palette-color-custom.png");

    // The well writes fixed colours as typed.
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(well, 10, 10));
    QCoreApplication::processEvents();
    auto* popover = quillfen::ui::viewtest::popupItem(well, "colorPopover");
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isVisible()) << "the well opens its picker";
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    hex->forceActiveFocus();
    QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h.window.get(), "#abcdef");
    EXPECT_EQ(h.root->property("value").toString(), "#abcdef");
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, QPoint(490, 510));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover->isVisible()) << "a click outside closes the picker";
    EXPECT_EQ(h.find("hexField"), nullptr);

    // A palette entry again hides the well; a new scheme redraws the dots at once.
    pickEntry(h, menu, "ansi:12");
    EXPECT_EQ(h.root->property("value").toString().toStdString(), "ansi:12");
    EXPECT_FALSE(well->isVisible());
    look->editColors([](quillfen::colors::ColorScheme& colours) { colours.ansi[12] = {1, 2, 3}; });
    EXPECT_EQ(menu->property("choices").toList()[13].toMap().value("dot").value<QColor>().name(), "#010203");
    EXPECT_EQ(h.find("menuMark")->property("dot").value<QColor>().name(), "#010203");
}

TEST(PaletteText, PromptColoursTravelAsPaletteValues) {
    using quillfen::prompt::ThemeColor;
    EXPECT_EQ(paletteText(std::optional<ThemeColor>()), "standard");
    EXPECT_EQ(paletteText(std::optional(ThemeColor::named("yellow"))), "ansi:3");
    EXPECT_EQ(paletteText(std::optional(ThemeColor::indexed(196))), "#ff0000");
    EXPECT_EQ(themeColorFromText("ansi:3"), ThemeColor::named("yellow"));
    EXPECT_EQ(themeColorFromText("ansi:11"), ThemeColor::indexed(11));
    EXPECT_EQ(themeColorFromText("#ABCDEF"), ThemeColor::rgb("#abcdef"));
    EXPECT_EQ(themeColorFromText("standard"), std::nullopt);
    // Anything else is the standard choice, never a colour.
    for (const char* text : {"", "ansi:", "ansi:-1", "ansi:256", "ansi:x", "abcdef", "#abc"}) {
        EXPECT_EQ(themeColorFromText(text), std::nullopt) << text;
    }
}

// The Prompt tab with the look of a test home.
const QByteArray promptTabHost = R"(
Flickable {
    id: root
    required property LookController look
    contentHeight: tab.height
    PromptTab { id: tab; objectName: "promptTab"; x: 20; y: 20; width: root.width - 40; look: root.look }
}
)";

// The design card alone, in its card, over the tab's model: its chips and their menus
// without the gallery drawn above it.
const QByteArray designCardHost = R"(
Flickable {
    id: root
    required property LookController look
    contentHeight: card.height
    PromptTabModel { id: tabModel; look: root.look }
    Card {
        id: card
        objectName: "designCard"
        x: 20; y: 20; width: root.width - 40
        PromptDesignCard { width: parent.width; look: root.look; logic: tabModel }
    }
}
)";

using quillfen::prompt::PromptDesign;
using BlockKind = quillfen::prompt::PromptDesign::Block::Kind;

// A design of two parts on the first line and a clock that is off.
PromptDesign smallDesign() {
    PromptDesign design;
    design.lines = 1;
    design.blocks = {PromptDesign::Block(BlockKind::folder), PromptDesign::Block(BlockKind::gitBranch),
                     PromptDesign::Block(BlockKind::time)};
    design.blocks[0].isOn = true;
    design.blocks[1].isOn = true;
    design.blocks[2].isOn = false;
    return design;
}

QQuickItem* shown(const Harness& h, const QString& name) {
    const auto items = quillfen::ui::viewtest::shownInTree(h.window->contentItem(), name);
    for (auto* item : items) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

void click(Harness& h, QQuickItem* item) {
    ASSERT_TRUE(item);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(item, item->width() / 2, item->height() / 2));
    QCoreApplication::processEvents();
}



TEST_F(PromptView, TheGalleryChoosesThePromptAndTheDesignCardFollows) {
    look->setDesign(smallDesign());
    LookController controller(*look);
    Harness h(promptTabHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1300);
    auto* card = h.find("designCard");
    ASSERT_TRUE(card);

    // No theme yet: the shell's own prompt is chosen and the card asks to pick Yours.
    ASSERT_FALSE(look->themes().empty());
    const auto pure = std::find_if(look->themes().begin(), look->themes().end(),
                                   [](const auto& entry) { return entry.first == "pure"; });
    ASSERT_NE(pure, look->themes().end());
    const QString pureTitle = QString::fromStdString(pure->second.name);
    auto* shells = h.find("promptTile:Shell's Own");
    auto* yours = h.find("promptTile:Yours");
    auto* pureTile = h.find(("promptTile:" + pureTitle).toUtf8().constData());
    ASSERT_TRUE(shells && yours && pureTile);
    EXPECT_TRUE(shells->property("isSelected").toBool());
    EXPECT_FALSE(yours->property("isSelected").toBool());
    EXPECT_EQ(pureTile->property("spokenTitle").toString(), pureTitle + " prompt");
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(findItem(card, "designHeader")->property("subtitle").toString(),
              "Changes are kept; pick Yours above to use them in your terminals.");
    // "git push" once in each swatch: typed after the last line.
    const QVariantList tiles = h.find("promptTab")->property("tiles").toList();
    ASSERT_EQ(tiles.size(), static_cast<qsizetype>(look->themes().size() + 2));
    for (const QVariant& tile : tiles) {
        const QVariantList lines = tile.toMap().value("lines").toList();
        ASSERT_FALSE(lines.isEmpty());
        QString all;
        for (const QVariant& line : lines) {
            for (const QVariant& run : line.toMap().value("left").toList()) {
                all += run.toMap().value("text").toString();
            }
            all += "\n";
        }
        EXPECT_EQ(all.count("git push"), 1) << all.toStdString();
        EXPECT_TRUE(all.endsWith("git push\n")) << all.toStdString();
    }
    saveArtefact(h.render(900, 1300), "terminal-prompt-tab.png");

    // A ready-made theme: chosen, and no design card.
    click(h, pureTile);
    EXPECT_EQ(look->themeInUse(), std::optional<std::string>("pure"));
    EXPECT_TRUE(pureTile->property("isSelected").toBool());
    EXPECT_FALSE(shells->property("isSelected").toBool());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(shown(h, "promptFailure"));

    // Yours again: the card is back, its subtitle says the terminals use it.
    click(h, yours);
    EXPECT_TRUE(look->promptInUse());
    EXPECT_TRUE(yours->property("isSelected").toBool());
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(findItem(card, "designHeader")->property("subtitle").toString(),
              "Click a part in the terminal above to change it. Here: its layout, and every part.");
    settle();
    EXPECT_TRUE(std::filesystem::exists(config() / "prompt-design.json"));
    saveArtefact(h.render(900, 1300), "terminal-prompt-tab-yours.png");
}

TEST_F(PromptView, ADesignThatWouldNotCompileIsRefusedWithTheReadersMessage) {
    LookController controller(*look);
    Harness h(promptTabHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1300);
    // The card's own button, then many more parts than a prompt may hold.
    click(h, h.find("addText"));
    EXPECT_EQ(look->open(), Target::part("text-1", Anchor::list()));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    look->editDesign([](PromptDesign& design) {
        for (int i = 0; i < 100; ++i) {
            design.addTextBlock("text");
        }
    });
    look->setOpen(std::nullopt);
    click(h, h.find("promptTile:Yours"));
    auto* failure = shown(h, "promptFailure");
    ASSERT_TRUE(failure) << "no failure note";
    EXPECT_EQ(failure->property("title").toString(), "Couldn't apply the prompt");
    EXPECT_TRUE(failure->property("detail").toString().startsWith("Could not use the prompt: theme.prompt["))
        << failure->property("detail").toString().toStdString();
    EXPECT_FALSE(look->promptInUse());
    EXPECT_TRUE(h.find("promptTile:Shell's Own")->property("isSelected").toBool());
    EXPECT_FALSE(std::filesystem::exists(config() / "theme.json"));
    saveArtefact(h.render(900, 1300), "terminal-prompt-tab-refused.png");
}


// The look menus open on the window: one while a menu is open.
std::vector<QQuickItem*> openMenus(const Harness& h) {
    auto menus = quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "lookMenu");
    std::erase_if(menus, [](const QQuickItem* item) { return item->objectName() != "lookMenu"; });
    return menus;
}

// The one open look menu, looked up anew (a part that moves takes its menu along).
QQuickItem* openMenu(const Harness& h) {
    const auto menus = openMenus(h);
    return menus.size() == 1 ? menus[0] : nullptr;
}

// Chips made again lay out, and their pop-overs open, a moment later.
void pump() {
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(10);
        QCoreApplication::processEvents();
    }
}

// Whether the open menu's pop-over points at the item: its arrow under the item's middle.
::testing::AssertionResult pointsAt(const Harness& h, const QQuickItem* item) {
    auto arrows = quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "popoverArrow");
    if (arrows.size() != 1 || !item) {
        return ::testing::AssertionFailure() << arrows.size() << " arrows shown";
    }
    const QPointF tip = arrows[0]->mapToScene(QPointF(arrows[0]->width() / 2, arrows[0]->height() / 2));
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height()));
    if (std::abs(tip.x() - middle.x()) > 1.5 || tip.y() < middle.y() || tip.y() > middle.y() + 16) {
        return ::testing::AssertionFailure() << "arrow at " << tip.x() << "," << tip.y() << ", item's foot at "
                                             << middle.x() << "," << middle.y();
    }
    return ::testing::AssertionSuccess();
}

// The chips of one place row, by their titles, in order.
std::string chipsIn(const Harness& h, const QString& row) {
    QStringList titles;
    if (auto* place = shown(h, "placeRow:" + row)) {
        for (auto* chip : quillfen::ui::viewtest::shownInTree(place, "chip:")) {
            titles << chip->property("title").toString();
        }
    }
    return titles.join(", ").toStdString();
}

// The parts grid as read: each row's label and chips, or its "Nothing here".
std::string partsGrid(const Harness& h) {
    QStringList rows;
    for (auto* label : quillfen::ui::viewtest::shownInTree(h.find("partsGrid"), "placeLabel")) {
        const QString name = label->property("text").toString();
        const bool empty = shown(h, "placeRow:" + name) && findItem(shown(h, "placeRow:" + name), "nothingHere")->isVisible();
        rows << name + ": " + (empty ? QStringLiteral("(nothing here)") : QString::fromStdString(chipsIn(h, name)));
    }
    return rows.join(" / ").toStdString();
}


TEST_F(PromptView, TheDesignCardsControlsEditTheDesignAndItsChipsOpenTheirMenus) {
    look->setDesign(smallDesign());
    LookController controller(*look);
    Harness h(designCardHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 900);

    // The rows follow the number of lines: the symbol closes the last line, a part on a
    // line past the last stands on the last, an empty place before the last says so.
    look->editDesign([](PromptDesign& d) { d.modifyBlock("gitBranch", [](auto& block) { block.line = 3; }); });
    struct Rows {
        const char* segment;
        int lines;
        std::string grid;
    };
    for (const auto& c : std::vector<Rows>{
             {"segment:1", 1, "Left: Folder, Git branch, Symbol \u276F / Right side: (nothing here) / Not shown: Clock"},
             {"segment:3", 3,
              "Line 1: Folder / Line 2: (nothing here) / Line 3: Git branch, Symbol \u276F / Right end: (nothing here) / "
              "Not shown: Clock"},
             {"segment:2", 2,
              "Line 1: Folder / Line 2: Git branch, Symbol \u276F / Right end: (nothing here) / Not shown: Clock"},
         }) {
        click(h, findItem(h.find("linesPicker"), c.segment));
        EXPECT_EQ(look->design().lines, c.lines);
        EXPECT_EQ(partsGrid(h), c.grid) << c.segment;
    }
    // Turned off, a part joins "Not shown" in design order; the row goes with the last.
    look->editDesign([](PromptDesign& d) { d.modifyBlock("folder", [](auto& block) { block.isOn = false; }); });
    EXPECT_EQ(partsGrid(h), "Line 1: (nothing here) / Line 2: Git branch, Symbol \u276F / Right end: (nothing here) / "
                            "Not shown: Folder, Clock");
    look->editDesign([](PromptDesign& d) {
        for (auto& block : d.blocks) {
            block.isOn = true;
        }
    });
    EXPECT_EQ(partsGrid(h), "Line 1: Folder, Clock / Line 2: Git branch, Symbol \u276F / Right end: (nothing here)");
    EXPECT_FALSE(shown(h, "placeRow:Not shown"));

    // The empty line before: on in a new design, a click turns it off and on again.
    ASSERT_TRUE(look->design().blankLineBefore);
    click(h, h.find("blankLineBefore"));
    EXPECT_FALSE(look->design().blankLineBefore);
    EXPECT_FALSE(h.find("blankLineBefore")->property("isOn").toBool());
    click(h, h.find("blankLineBefore"));
    EXPECT_TRUE(look->design().blankLineBefore);

    // Blocks bring the edge menu and the Nerd Font line; coloured text hides them, and
    // the edge chosen stays.
    EXPECT_FALSE(h.find("edgeMenu")->isVisible());
    click(h, findItem(h.find("lookPicker"), "segment:blocks"));
    EXPECT_EQ(look->design().look, PromptDesign::Look::blocks);
    EXPECT_TRUE(h.find("edgeMenu")->isVisible());
    pickEntry(h, h.find("edgeMenu"), "round");
    EXPECT_EQ(look->design().edge, PromptDesign::Edge::round);
    click(h, findItem(h.find("lookPicker"), "segment:text"));
    EXPECT_FALSE(h.find("edgeMenu")->isVisible());
    EXPECT_EQ(look->design().edge, PromptDesign::Edge::round);
    click(h, findItem(h.find("lookPicker"), "segment:blocks"));
    EXPECT_EQ(findItem(h.find("edgeMenu"), "menuTitle")->property("text").toString(), "Round");

    // A chip opens its part's menu on itself; a second click closes it.
    auto* folder = h.find("chip:folder");
    click(h, folder);
    EXPECT_EQ(look->open(), Target::part("folder", Anchor::list()));
    EXPECT_TRUE(folder->property("isOpen").toBool());
    ASSERT_EQ(openMenus(h).size(), 1u);
    EXPECT_EQ(findItem(openMenu(h), "partHeader")->property("title").toString(), "Folder");
    EXPECT_TRUE(pointsAt(h, folder));
    click(h, folder);
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(openMenus(h).empty());

    // "Add Text" twice: two parts with the next free ids, the menu on the newer.
    click(h, h.find("addText"));
    EXPECT_EQ(look->open(), Target::part("text-1", Anchor::list()));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->open().has_value());
    click(h, h.find("addText"));
    pump();
    EXPECT_NE(look->design().block("text-1"), nullptr);
    EXPECT_NE(look->design().block("text-2"), nullptr);
    EXPECT_EQ(look->open(), Target::part("text-2", Anchor::list()));
    EXPECT_EQ(chipsIn(h, "Line 1"), "Folder, Clock, text, text");
    EXPECT_TRUE(h.find("chip:text-2")->property("isOpen").toBool());
    EXPECT_FALSE(h.find("chip:text-1")->property("isOpen").toBool());
    ASSERT_EQ(openMenus(h).size(), 1u);
    EXPECT_TRUE(pointsAt(h, h.find("chip:text-2")));
    saveArtefact(h.render(900, 900), "terminal-prompt-design-card.png");
    settle();
    // The file has it all (the parts not in the design come back off).
    const auto saved = quillfen::prompt::ThemeStore(home.paths()).loadDesign();
    ASSERT_TRUE(saved);
    for (const auto& block : look->design().blocks) {
        ASSERT_NE(saved->block(block.id), nullptr) << block.id;
        EXPECT_TRUE(*saved->block(block.id) == block) << block.id;
    }
    EXPECT_EQ(saved->lines, 2);
    EXPECT_TRUE(saved->blankLineBefore);
    EXPECT_EQ(saved->look, PromptDesign::Look::blocks);
    EXPECT_EQ(saved->edge, PromptDesign::Edge::round);
}

// The window makes a page in slices between frames; here the card is made a step at a
// time, the smallest the engine takes, so its labels come after the rows' count.
const QByteArray slicedCardHost = R"(
Item {
    id: root
    required property LookController look
    PromptTabModel { id: tabModel; look: root.look }
    Loader {
        objectName: "slicedLoader"
        x: 20; y: 20; width: root.width - 40
        active: false
        asynchronous: true
        sourceComponent: Card {
            objectName: "designCard"
            PromptDesignCard { width: parent.width; look: root.look; logic: tabModel }
        }
    }
}
)";

TEST_F(PromptView, ThePartsGridMadeInSlicesKeepsEachLabelBesideItsRow) {
    auto design = smallDesign();
    design.lines = 2;
    look->setDesign(design);
    LookController controller(*look);
    Harness h(slicedCardHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    QQmlIncubationController steps;
    h.engine->setIncubationController(&steps);
    h.render(900, 700);
    auto* loader = h.find("slicedLoader");
    ASSERT_TRUE(loader);
    loader->setProperty("active", true);
    // Loader.Ready
    for (int i = 0; i < 100000 && loader->property("status").toInt() != 1; ++i) {
        std::atomic<bool> more{false};
        steps.incubateWhile(&more);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(loader->property("status").toInt(), 1);
    h.engine->setIncubationController(nullptr);
    h.render(900, 700);
    EXPECT_EQ(partsGrid(h), "Line 1: Folder, Git branch / Line 2: Symbol \u276F / Right end: (nothing here) / "
                            "Not shown: Clock");
    const auto labels = quillfen::ui::viewtest::shownInTree(h.find("partsGrid"), "placeLabel");
    ASSERT_EQ(labels.size(), 4u);
    for (auto* label : labels) {
        const QString name = label->property("text").toString();
        auto* row = shown(h, "placeRow:" + name);
        ASSERT_TRUE(row) << name.toStdString();
        // The label is drawn whole, and what its row holds starts right of it.
        EXPECT_GE(label->width(), label->implicitWidth()) << name.toStdString();
        for (auto* part : row->childItems()) {
            if (part != label && part->isVisible()) {
                EXPECT_GE(part->mapToItem(row, QPointF(0, 0)).x(), label->x() + label->implicitWidth())
                    << name.toStdString();
            }
        }
    }
    saveArtefact(h.render(900, 700), "terminal-prompt-parts-grid-sliced.png");
}

// The card's and the part menu's controls say what they do while the pointer rests on
// them, and tell screen readers the same.
TEST_F(PromptView, TheDesignCardsControlsShowTheirHelpOnHover) {
    auto design = smallDesign();
    design.look = PromptDesign::Look::blocks;
    look->setDesign(design);
    LookController controller(*look);
    Harness h(designCardHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 900);
    struct Case {
        const char* control;
        std::string help;
    };
    for (const auto& c : std::vector<Case>{{"addText", "A part with words or a symbol of your own"},
                                           {"edgeMenu", "Where a block ends"}}) {
        EXPECT_EQ(helpOver(*h.window, h.find(c.control)), c.help) << c.control;
        EXPECT_EQ(describedAs(h.find(c.control)), c.help) << c.control;
    }
    click(h, h.find("chip:gitBranch"));
    ASSERT_TRUE(openMenu(h));
    for (const auto& c : std::vector<Case>{{"style:bold", "Bold"},
                                           {"style:italic", "Italic"},
                                           {"style:underline", "Underlined"},
                                           {"moveEarlier", "Show it earlier"}}) {
        EXPECT_EQ(helpOver(*h.window, findItem(openMenu(h), c.control)), c.help) << c.control;
    }
    saveArtefact(h.window->grabWindow(), "terminal-prompt-part-menu-help.png");
}

TEST_F(PromptView, ThePartMenuStaysOnItsPartWhileItMovesAndEditsReachTheDesign) {
    auto design = smallDesign();
    design.blocks.push_back(PromptDesign::Block(BlockKind::text, "text-1"));
    design.blocks.back().text = "hello";
    look->setDesign(design);
    LookController controller(*look);
    Harness h(designCardHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 900);
    const auto saved = [this] {
        settle();
        return quillfen::prompt::ThemeStore(home.paths()).loadDesign().value_or(PromptDesign());
    };

    click(h, h.find("chip:gitBranch"));
    auto* menu = openMenu(h);
    ASSERT_TRUE(menu);
    EXPECT_EQ(findItem(menu, "partHeader")->property("title").toString(), "Git branch");
    // Coloured text: one colour, the terminal's own its standard; no options, no removal.
    EXPECT_TRUE(findItem(menu, "partColor:color")->isVisible());
    EXPECT_FALSE(findItem(menu, "partColor:background")->isVisible());
    EXPECT_EQ(findItem(menu, "partColor:color")->property("standardTitle").toString(), "Terminal's text color");
    EXPECT_FALSE(findItem(menu, "removePart")->isVisible());
    // Between the folder and the text: both ways.
    EXPECT_TRUE(findItem(menu, "moveEarlier")->isEnabled());
    EXPECT_TRUE(findItem(menu, "moveLater")->isEnabled());
    saveArtefact(h.render(900, 900), "terminal-prompt-part-menu.png");

    // Earlier: the chips swap, the menu stays open and points at the branch's chip in its
    // new place, and it still edits the branch.
    click(h, findItem(menu, "moveEarlier"));
    pump();
    EXPECT_EQ(look->design().blocks[0].id, "gitBranch");
    EXPECT_EQ(chipsIn(h, "Left"), "Git branch, Folder, hello, Symbol \u276F");
    EXPECT_EQ(look->open(), Target::part("gitBranch", Anchor::list()));
    menu = openMenu(h);
    ASSERT_TRUE(menu) << "the menu went away with the move";
    EXPECT_EQ(findItem(menu, "partHeader")->property("title").toString(), "Git branch");
    EXPECT_TRUE(pointsAt(h, h.find("chip:gitBranch")));
    EXPECT_TRUE(h.find("chip:gitBranch")->property("isOpen").toBool());
    EXPECT_FALSE(h.find("chip:folder")->property("isOpen").toBool());
    EXPECT_FALSE(findItem(menu, "moveEarlier")->isEnabled());
    EXPECT_DOUBLE_EQ(findItem(menu, "moveEarlier")->opacity(), 0.35);
    click(h, findItem(findItem(menu, "partColor:color"), "paletteMenu"));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(openMenu(h), menu) << "Escape in the colour list closes only the list";
    const auto folderBefore = *look->design().block("folder");
    const bool wasBold = look->design().block("gitBranch")->bold;
    pickEntry(h, findItem(findItem(menu, "partColor:color"), "paletteMenu"), "ansi:4");
    click(h, findItem(menu, "style:bold"));
    auto stored = saved();
    ASSERT_NE(stored.block("gitBranch"), nullptr);
    EXPECT_EQ(stored.blocks[0].id, "gitBranch");
    EXPECT_EQ(stored.block("gitBranch")->color, quillfen::prompt::ThemeColor::named("blue"));
    EXPECT_EQ(stored.block("gitBranch")->bold, !wasBold);
    EXPECT_TRUE(*stored.block("folder") == folderBefore) << "the folder untouched";

    // Later twice: past the folder, then past the text; the last shown part of its line
    // cannot go further.
    click(h, findItem(openMenu(h), "moveLater"));
    pump();
    click(h, findItem(openMenu(h), "moveLater"));
    pump();
    EXPECT_EQ(chipsIn(h, "Left"), "Folder, hello, Git branch, Symbol \u276F");
    menu = openMenu(h);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(pointsAt(h, h.find("chip:gitBranch")));
    EXPECT_FALSE(findItem(menu, "moveLater")->isEnabled());
    EXPECT_TRUE(findItem(menu, "moveEarlier")->isEnabled());

    // To the right side, into another row: the menu follows it there; typed words land.
    pickEntry(h, findItem(menu, "placeMenu"), "right");
    pump();
    EXPECT_TRUE(look->design().block("gitBranch")->isRight);
    EXPECT_EQ(chipsIn(h, "Right side"), "Git branch");
    menu = openMenu(h);
    ASSERT_TRUE(menu) << "the menu went away when its part changed rows";
    EXPECT_TRUE(pointsAt(h, h.find("chip:gitBranch")));
    // Every row reads the branch, its colour too.
    EXPECT_EQ(findItem(menu, "partHeader")->property("title").toString(), "Git branch");
    EXPECT_EQ(findItem(findItem(menu, "partColor:color"), "menuTitle")->property("text").toString(), "Blue");
    EXPECT_EQ(findItem(menu, "placeMenu")->property("selection").toString(), "right");
    saveArtefact(h.render(900, 900), "terminal-prompt-part-menu-moved.png");
    auto* prefix = findItem(findItem(menu, "partPrefix"), "textBoxInput");
    ASSERT_TRUE(prefix);
    click(h, prefix);
    typeInto(h.window.get(), "[");
    EXPECT_EQ(look->design().block("gitBranch")->prefix, "[");

    // Hidden from its own menu: the chip goes to "Not shown" with the menu on it; neither
    // move is offered; shown again, it is back at the right end.
    click(h, findItem(menu, "menuSwitch"));
    pump();
    EXPECT_FALSE(look->design().block("gitBranch")->isOn);
    EXPECT_EQ(chipsIn(h, "Not shown"), "Clock, Git branch");
    menu = openMenu(h);
    ASSERT_TRUE(menu) << "the menu went away when its part was hidden";
    EXPECT_TRUE(pointsAt(h, h.find("chip:gitBranch")));
    EXPECT_FALSE(findItem(menu, "moveEarlier")->isEnabled());
    EXPECT_FALSE(findItem(menu, "moveLater")->isEnabled());
    click(h, findItem(menu, "menuSwitch"));
    pump();
    EXPECT_EQ(chipsIn(h, "Right side"), "Git branch");
    ASSERT_TRUE(openMenu(h));
    stored = saved();
    ASSERT_NE(stored.block("gitBranch"), nullptr);
    EXPECT_TRUE(stored.block("gitBranch")->isOn);
    EXPECT_TRUE(stored.block("gitBranch")->isRight);
    EXPECT_EQ(stored.block("gitBranch")->prefix, "[");

    // Blocks: a background and a text colour, and no words around it.
    look->editDesign([](PromptDesign& d) { d.look = PromptDesign::Look::blocks; });
    QCoreApplication::processEvents();
    menu = openMenu(h);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(findItem(menu, "partColor:background")->isVisible());
    EXPECT_TRUE(findItem(menu, "partColor:textColor")->isVisible());
    EXPECT_FALSE(findItem(menu, "partColor:color")->isVisible());
    EXPECT_FALSE(findItem(menu, "wordBefore")->isVisible());
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(openMenus(h).empty());

    // The folder's options: a typed count keeps its whole part inside the range.
    click(h, h.find("chip:folder"));
    menu = openMenu(h);
    ASSERT_TRUE(menu);
    auto* input = findItem(findItem(menu, "foldersField"), "numberInput");
    ASSERT_TRUE(input && input->isVisible());
    for (const auto& [typed, kept] : std::vector<std::pair<const char*, int>>{{"7.9", 7}, {"25", 20}, {"0", 0}}) {
        click(h, input);
        QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
        typeInto(h.window.get(), typed);
        QTest::keyClick(h.window.get(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(look->design().folders, kept) << typed;
    }
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();

    // A text part: its words; "Remove" closes the menu and removes only that part.
    click(h, h.find("chip:text-1"));
    menu = openMenu(h);
    ASSERT_TRUE(menu);
    EXPECT_EQ(findItem(menu, "partText")->property("text").toString(), "hello");
    click(h, findItem(menu, "removePart"));
    pump();
    EXPECT_FALSE(look->open().has_value());
    EXPECT_EQ(look->design().block("text-1"), nullptr);
    EXPECT_NE(look->design().block("folder"), nullptr);
    EXPECT_TRUE(openMenus(h).empty());
    EXPECT_FALSE(shown(h, "chip:text-1"));
    stored = saved();
    EXPECT_EQ(stored.block("text-1"), nullptr);
    EXPECT_EQ(stored.folders, 0);
}

// Picks the tile of a glyph grid whose help is the name.
void pickTile(Harness& h, const char* grid, const QString& name) {
    auto* view = shown(h, grid);
    ASSERT_TRUE(view) << grid;
    for (auto* tile : quillfen::ui::viewtest::shownInTree(view, "glyphTile")) {
        if (tile->objectName() == "glyphTile" && tile->property("help").toString() == name) {
            click(h, tile);
            return;
        }
    }
    ADD_FAILURE() << "no tile " << name.toStdString();
}

TEST_F(PromptView, TheSymbolMenuAndItsPickerWithAndWithoutANerdFont) {
    setFontFamilySource([] { return std::vector<std::string>{"DejaVu Sans Mono"}; });
    look->setDesign(smallDesign());
    LookController controller(*look);
    Harness h(promptTabHost, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1300);

    click(h, h.find("chip:symbol"));
    auto* menu = openMenu(h);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(pointsAt(h, h.find("chip:symbol")));
    EXPECT_EQ(findItem(menu, "symbolHeader")->property("title").toString(), "Prompt symbol");
    auto* tileText = findItem(menu, "symbolTileText");
    EXPECT_EQ(tileText->property("text").toString(), QString::fromUtf8("\u276F"));
    EXPECT_TRUE(tileText->property("font").value<QFont>().bold()) << "a new design's symbol is bold";
    EXPECT_DOUBLE_EQ(findItem(menu, "symbolTile")->property("widen").toDouble(), 0.0);
    EXPECT_FALSE(findItem(menu, "symbolNerdNote")->isVisible());
    // Green by default; the terminal's own colour stores none.
    auto* colour = findItem(menu, "symbolColor");
    EXPECT_EQ(findItem(colour, "menuTitle")->property("text").toString(), "Green");
    pickEntry(h, findItem(colour, "paletteMenu"), "standard");
    EXPECT_EQ(look->design().symbol.color, std::nullopt);
    EXPECT_EQ(findItem(colour, "menuTitle")->property("text").toString(), "Terminal's text color");

    // The picker opens on the plain symbols; without a Nerd Font its Nerd mode is a note
    // in a box at least 120 high.
    click(h, findItem(menu, "changeSymbol"));
    auto* picker = shown(h, "symbolPicker");
    ASSERT_TRUE(picker) << "no picker";
    EXPECT_EQ(picker->property("mode").toString(), "Symbols");
    click(h, findItem(picker, "mode Nerd Font"));
    auto* note = shown(h, "noNerdFontNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->property("text").toString().startsWith("No Nerd Font found")) << note->property("text").toString().toStdString();
    EXPECT_GE(note->parentItem()->height(), 120);
    EXPECT_FALSE(shown(h, "nerdGrid"));
    saveArtefact(h.render(900, 1300), "terminal-prompt-symbol-no-nerd-font.png");

    // With one, looked up as the mode is drawn again: the grid and its note. A Nerd glyph
    // brings its stand-in, and the menu's note names it.
    setFontFamilySource([] { return std::vector<std::string>{"DejaVu Sans Mono", "Quillfen Test Nerd Font Mono"}; });
    click(h, findItem(picker, "mode Symbols"));
    click(h, findItem(picker, "mode Nerd Font"));
    EXPECT_FALSE(shown(h, "noNerdFontNote"));
    ASSERT_TRUE(shown(h, "nerdGrid"));
    EXPECT_TRUE(shown(h, "nerdNote"));
    pickTile(h, "nerdGrid", "chevron");
    EXPECT_EQ(look->design().symbol.text, "\U000F0142");
    EXPECT_EQ(look->design().symbol.standIn, std::optional<std::string>("\u276F"));
    ASSERT_EQ(openMenu(h), menu) << "a pick keeps both pop-overs";
    EXPECT_TRUE(shown(h, "symbolPicker"));
    auto* nerdNote = findItem(menu, "symbolNerdNote");
    EXPECT_TRUE(nerdNote->isVisible());
    EXPECT_EQ(nerdNote->property("text").toString(),
              QString::fromUtf8("Terminals without Nerd Font icons show \u276F instead."));
    EXPECT_EQ(tileText->property("font").value<QFont>().family(), "Quillfen Test Nerd Font Mono");
    saveArtefact(h.render(900, 1300), "terminal-prompt-symbol-picker.png");

    // A plain symbol clears the stand-in and the note; a search that finds nothing says so.
    click(h, findItem(picker, "mode Symbols"));
    pickTile(h, "symbolGrid", "chevron");
    EXPECT_EQ(look->design().symbol.text, "\u203A");
    EXPECT_EQ(look->design().symbol.standIn, std::nullopt);
    EXPECT_FALSE(nerdNote->isVisible());
    auto* search = findItem(shown(h, "symbolGrid"), "searchField");
    ASSERT_TRUE(search);
    click(h, search);
    typeInto(h.window.get(), "zzz");
    auto* nothing = shown(h, "searchNote");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->property("text").toString(),
              QString::fromUtf8("Nothing named \u201Czzz\u201D. Under Emoji or text, any text can be the symbol."));

    // Any text, pasted: all of it, however long; the tile widens for it.
    click(h, findItem(picker, "mode Emoji or text"));
    auto* field = findItem(shown(h, "symbolText"), "emojiText");
    ASSERT_TRUE(field);
    click(h, field);
    QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText("a prompt symbol of more than forty characters >");
    QTest::keyClick(h.window.get(), Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(look->design().symbol.text, "a prompt symbol of more than forty characters >");
    EXPECT_EQ(tileText->property("text").toString(), "a prompt symbol of more than forty characters >");
    EXPECT_DOUBLE_EQ(findItem(menu, "symbolTile")->property("widen").toDouble() * 2, 6.0);
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(h, "symbolPicker"));
    ASSERT_EQ(openMenu(h), menu) << "Escape closes the picker alone";

    // Bold off draws the tile's symbol plain; the design file has it all.
    click(h, findItem(menu, "symbolBold"));
    EXPECT_FALSE(look->design().symbol.bold);
    EXPECT_FALSE(tileText->property("font").value<QFont>().bold());
    settle();
    const auto stored = quillfen::prompt::ThemeStore(home.paths()).loadDesign();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->symbol.text, "a prompt symbol of more than forty characters >");
    EXPECT_EQ(stored->symbol.standIn, std::nullopt);
    EXPECT_FALSE(stored->symbol.bold);
    EXPECT_EQ(stored->symbol.color, std::nullopt);

    // No source: the installed fonts again.
    setFontFamilySource({});
    EXPECT_EQ(installedNerdFontFamily(), installedNerdFontFamily(quillfen::platform::FontManager::availableFamilyNames()));
}

} // namespace
