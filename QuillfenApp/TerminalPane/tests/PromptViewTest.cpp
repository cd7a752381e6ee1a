#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPaneModel/NerdFont.hpp"
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::settings::TerminalLook::Target;
using Anchor = quillfen::settings::TerminalLook::Anchor;

namespace {

class PromptView : public quillfen::terminallook::fixture::LookTest {};

QString hexOf(const quillfen::settings::RGB& rgb) { return QString::fromStdString(rgb.hex()); }

// Opens a choice menu by a click on its button and chooses the entry of that value: a
// click on it while it is in view, else the list's own choice of it (rows out of view
// are not made).
void pickEntry(Harness& h, QQuickItem* menu, const QString& value) {
    ASSERT_TRUE(menu);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(menu, 8, menu->height() / 2));
    QCoreApplication::processEvents();
    QQuickItem* list = nullptr;
    for (auto* item : quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "menuList")) {
        list = item->objectName() == "menuList" ? item : list;
    }
    ASSERT_TRUE(list) << "the menu did not open";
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
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    hex->forceActiveFocus();
    QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h.window.get(), "#abcdef");
    EXPECT_EQ(h.root->property("value").toString(), "#abcdef");
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, QPoint(490, 510));
    QCoreApplication::processEvents();
    EXPECT_TRUE(quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "colorPopover").empty());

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

} // namespace
