#include <QCoreApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "ViewTesting.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::look::TerminalLook::Target;
using Anchor = quillfen::look::TerminalLook::Anchor;

namespace {

// Three elements of the section, each carrying the look menu for its own target: the
// git part in the preview's first prompt, the same part among the chips, the symbol.
const QByteArray hosts = R"(
Item {
    id: root
    required property LookController look
    Rectangle {
        objectName: "inPreview"; x: 20; y: 20; width: 80; height: 20
        LookMenuHost { look: root.look; target: ({kind: "part", id: "git", anchor: "prompt", line: 0}) }
    }
    Rectangle {
        objectName: "chip"; x: 400; y: 20; width: 80; height: 20
        LookMenuHost { look: root.look; target: ({kind: "part", id: "git", anchor: "list"}) }
    }
    Rectangle {
        objectName: "symbolChip"; x: 20; y: 300; width: 80; height: 20
        LookMenuHost { look: root.look; target: ({kind: "part", id: "symbol", anchor: "list"}) }
    }
}
)";

QVariantMap part(const char* id, const char* anchor, int line = 0) {
    QVariantMap map{{"kind", "part"}, {"id", id}, {"anchor", anchor}};
    if (QString::fromLatin1(anchor) == "prompt") {
        map["line"] = line;
    }
    return map;
}

class LookMenuView : public quillfen::terminallook::fixture::LookTest {};

// The look menus on screen: their pop-overs live in the window's overlay.
std::vector<QQuickItem*> shownMenus(const Harness& h) {
    auto shown = quillfen::ui::viewtest::shownInTree(h.window->contentItem(), "lookMenu");
    std::erase_if(shown, [](const QQuickItem* item) { return item->objectName() != "lookMenu"; });
    return shown;
}

TEST_F(LookMenuView, TheOpenTargetShowsItsEditorInOneFrameAndMovesBetweenElements) {
    LookController controller(*look);
    Harness h(hosts, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 700);
    EXPECT_TRUE(shownMenus(h).empty());

    controller.toggle(part("git", "prompt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(look->open(), Target::part("git", Anchor::prompt(0)));
    auto menus = shownMenus(h);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->width(), 420);
    auto* editor = menus[0]->findChild<QObject*>("lookMenuEditor");
    ASSERT_TRUE(editor);
    auto* partMenu = editor->property("item").value<QQuickItem*>();
    ASSERT_TRUE(partMenu);
    EXPECT_EQ(partMenu->property("partId").toString(), "git");
    // The frame's margins: 16 at the sides, 8 above and below.
    EXPECT_EQ(partMenu->mapToItem(menus[0], QPointF(0, 0)), QPointF(16, 8));
    EXPECT_EQ(partMenu->width(), 420 - 32);
    saveArtefact(h.render(900, 700), "terminal-look-menu-frame.png");
    // Under the element that stands for the open target.
    const double previewX = menus[0]->mapToScene(QPointF(0, 0)).x();

    // The same part among the chips is another target: the menu moves, it does not close.
    controller.toggle(part("git", "list"));
    QCoreApplication::processEvents();
    EXPECT_EQ(look->open(), Target::part("git", Anchor::list()));
    menus = shownMenus(h);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_GT(menus[0]->mapToScene(QPointF(0, 0)).x(), previewX);

    // A late dismissal of the preview's pop-over leaves the chip's menu open.
    controller.dismiss(part("git", "prompt"));
    EXPECT_EQ(look->open(), Target::part("git", Anchor::list()));

    // Clicking the open element again closes it.
    controller.toggle(part("git", "list"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(shownMenus(h).empty());
}

TEST_F(LookMenuView, TheSymbolOpensItsOwnEditorAndEscapeClosesTheMenu) {
    LookController controller(*look);
    Harness h(hosts, {{"look", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(900, 700);
    QSignalSpy opened(&controller, &LookController::openChanged);

    controller.toggle(part("symbol", "list"));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 1);
    auto menus = shownMenus(h);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->property("editor").toString(), "symbol");
    EXPECT_EQ(controller.open(), part("symbol", "list"));

    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(shownMenus(h).empty());
    EXPECT_TRUE(controller.open().isEmpty());
}

TEST(LookTargets, MapsRoundTripAndAnythingElseIsNoTarget) {
    const std::vector<std::optional<Target>> targets{
        Target::part("git", Anchor::prompt(2)), Target::part("symbol", Anchor::list()),
        Target::titlePart("folder", Anchor::title()), Target::titleBar(), Target::command(1), Target::lists(),
        Target::window(), std::nullopt};
    for (const auto& target : targets) {
        EXPECT_EQ(targetFromMap(mapFromTarget(target)), target);
    }
    // A part without a place is not a target: the place is part of its identity.
    EXPECT_FALSE(targetFromMap({{"kind", "part"}, {"id", "git"}}));
    EXPECT_FALSE(targetFromMap({{"kind", "Part"}, {"id", "git"}, {"anchor", "list"}}));
    EXPECT_FALSE(targetFromMap({}));
}

} // namespace
