#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPane/PaletteColorModel.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;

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

} // namespace
