/*
 * Renders the look preview, points at and clicks its drawn pieces, and checks the open target, the
 * menu shown and the highlighting that result. A piece carries its target as a map: a click on it
 * sets the look's open target, and the view then shows one menu and lights the pieces that belong
 * to it. The helpers find pieces and menus by object name and target afresh on each call, as both
 * change with the state. The colour menu tests extend the same fixture, edit colours through the
 * menus, and follow them into the look, the preview and the saved scheme.
 */
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPane/LookPreviewModel.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "ViewTesting.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::look::TerminalLook::Target;
using Anchor = quillfen::look::TerminalLook::Anchor;
using quillfen::colors::SyntaxColor;
using quillfen::colors::SyntaxRole;
using quillfen::color::RGB;

namespace {

// The look is a required property, so the host cannot be created without the controller that the
// harness passes in. The 640 limit leaves room for the whole transcript; the scrolling test lowers
// it later.
const QByteArray previewHost = R"(
Item {
    id: root
    required property LookController look
    TerminalLookPreview { objectName: "preview"; x: 20; y: 20; width: 860; look: root.look; maxHeight: 640 }
}
)";

class LookPreviewView : public quillfen::terminallook::fixture::LookTest {
protected:
    // The look is set up before the view exists, so the first frame already draws the custom
    // design and the title. A failed assertion here keeps the test body from running on a null
    // root.
    void SetUp() override {
        LookTest::SetUp();
        // Yours in use: the preview draws the design, whose parts open their menus.
        look->useCustomPrompt(true);
        // The tab title on, with the folder cut to two names.
        look->editTitle([](quillfen::shell::TabTitleDesign& title) {
            title.isOn = true;
            // Of the folder ~/Projects/shop/src/cart the title then shows "src/cart", which the
            // title test looks for.
            title.folders = 2;
        });
        controller = std::make_unique<LookController>(*look);
        h = std::make_unique<Harness>(previewHost, QVariantMap{{"look", QVariant::fromValue(controller.get())}});
        ASSERT_TRUE(h->root);
        h->render(900, 800);
    }
    void TearDown() override {
        // The view goes first, because its items still point to the controller. The controller in
        // turn refers to the look and goes before the fixture does.
        h.reset();
        controller.reset();
    }

    // The drawn pieces (of the transcript or the title bar) whose target matches.
    std::vector<QQuickItem*> pieces(const char* name, const std::function<bool(const QVariantMap&)>& wanted) const {
        // The pieces keep the order of the tree search, so front() is the first piece drawn for a
        // target and back() the last.
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : quillfen::ui::viewtest::shownInTree(h->window->contentItem(), name)) {
            if (item->objectName() == QLatin1String(name) && wanted(item->property("target").toMap())) {
                found.push_back(item);
            }
        }
        return found;
    }
    // Builds the test that pieces() applies to a target. With the default of -1 the prompt number
    // is ignored. The pointer is captured as it is, so the string has to outlive the returned
    // function, as a literal does.
    static std::function<bool(const QVariantMap&)> kind(const char* wanted, int prompt = -1) {
        return [=](const QVariantMap& target) {
            if (target.value("kind").toString() != QLatin1String(wanted)) {
                return false;
            }
            // The prompt's number is under "line" in some targets and under "prompt" in others, so
            // the key that is present decides. A target with neither reads as 0 and therefore
            // matches prompt 0 only.
            return prompt < 0 || target.value(target.contains("line") ? "line" : "prompt").toInt() == prompt;
        };
    }
    std::vector<QQuickItem*> menus() const {
        auto shown = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "lookMenu");
        // The search's hits are narrowed to the exact object name, so that parts of a menu are not
        // counted as menus.
        std::erase_if(shown, [](const QQuickItem* item) { return item->objectName() != "lookMenu"; });
        return shown;
    }
    QString openEditor() const {
        const auto shown = menus();
        // With no menu or several, the text is "0 menus" or "2 menus", so a failed comparison
        // prints what was on screen.
        return shown.size() == 1 ? shown[0]->property("editor").toString() : QString("%1 menus").arg(shown.size());
    }
    // The point is in the item's own coordinates. Events are processed before returning, so the
    // menu and the highlighting can be checked straight away.
    void click(QQuickItem* item, double x, double y) {
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, at(item, x, y));
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* item) { click(item, item->width() / 2, item->height() / 2); }
    // The cover's opacity over a piece: 0 unlit, 0.16 lit, 0.28 open.
    static double cover(QQuickItem* piece) {
        auto* lit = findItem(piece, "pieceCover");
        // A piece without a cover gives -1, which equals none of the expected opacities.
        return lit ? lit->opacity() : -1;
    }
    static bool bar(QQuickItem* piece) {
        auto* line = findItem(piece, "pieceBar");
        return line && line->opacity() > 0;
    }

    // Declared before the harness, so that even without TearDown the view would be destroyed
    // before the controller it points to.
    std::unique_ptr<LookController> controller;
    std::unique_ptr<Harness> h;
};

TEST_F(LookPreviewView, HoveringAPartLightsItInEveryPromptAClickOpensItsMenuAtTheFirstPieceAndTheScreenScrolls) {
    const auto first = pieces("previewPiece", kind("part", 0));
    ASSERT_FALSE(first.empty()) << "the custom design's parts carry their targets";
    QQuickItem* piece = first.front();
    const QVariantMap target = piece->property("target").toMap();
    const QString id = target.value("id").toString();
    // Finds the pieces of the same part in another prompt. It searches on each call, so it can be
    // used again after the hover and after the click.
    const auto sameId = [&](int prompt) {
        return pieces("previewPiece", [&](const QVariantMap& t) {
            return kind("part", prompt)(t) && t.value("id").toString() == id;
        });
    };
    // The loops below would pass without checking anything if a prompt had no such piece, so
    // prompts 1 and 2 are checked first.
    ASSERT_FALSE(sameId(1).empty());
    ASSERT_FALSE(sameId(2).empty());

    QTest::mouseMove(h->window.get(), at(piece, piece->width() / 2, piece->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(h->find("preview")->property("model").value<LookPreviewModel*>()->hovered(), target);
    // Hovering in prompt 0 lights the part in all three prompts. The bar stays away, as it marks
    // an open part and not a hovered one.
    for (int prompt : {0, 1, 2}) {
        for (QQuickItem* same : sameId(prompt)) {
            EXPECT_DOUBLE_EQ(cover(same), 0.16) << prompt;
            EXPECT_FALSE(bar(same));
        }
    }
    EXPECT_DOUBLE_EQ(cover(pieces("previewPiece", kind("lists")).front()), 0) << "other targets stay unlit";
    EXPECT_TRUE(menus().empty()) << "hovering opens nothing";

    click(piece);
    // The target names the prompt that was clicked, here 0, although the highlighting spreads to
    // the others.
    EXPECT_EQ(look->open(), Target::part(id.toStdString(), Anchor::prompt(0)));
    ASSERT_EQ(menus().size(), 1u);
    // The symbol is a part too but has an editor of its own, and the test does not assume which
    // part the design puts first.
    EXPECT_EQ(openEditor(), id == "symbol" ? "symbol" : "part");
    for (QQuickItem* same : sameId(2)) {
        EXPECT_DOUBLE_EQ(cover(same), 0.28);
        EXPECT_TRUE(bar(same));
    }
    // The menu hangs under the first piece of prompt 0's part.
    const QRectF menu(menus()[0]->mapToScene(QPointF(0, 0)), menus()[0]->size());
    // The y at the piece's height is its bottom edge, so the menu has to start below it and less
    // than 40 further down.
    EXPECT_GT(menu.top(), piece->mapToScene(QPointF(0, piece->height())).y());
    EXPECT_LT(menu.top(), piece->mapToScene(QPointF(0, piece->height())).y() + 40);
    saveArtefact(h->render(900, 800), "terminal-look-preview-part.png");

    // A second click on the open piece closes it.
    click(piece);
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(menus().empty());

    // The screen takes the whole transcript under the limit, and scrolls below it.
    auto* preview = h->find("preview");
    auto* model = preview->property("model").value<LookPreviewModel*>();
    auto* screen = h->find("previewScreen");
    ASSERT_TRUE(model && screen);
    const double line = model->lineHeight();
    const int rows = static_cast<int>(model->rows().size());
    EXPECT_GE(rows, 7);
    // Under the limit, the height is one line for each row and 28 more: 10 rows of 18 would give
    // 208.
    EXPECT_DOUBLE_EQ(screen->height(), rows * line + 28);
    // A limit of 40 is less than three lines, so the minimum wins over it. With lines of 18 the
    // screen would be 54 high, not 40.
    preview->setProperty("maxHeight", 40);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(screen->height(), 3 * line) << "never less than three lines";
    EXPECT_GT(screen->property("contentHeight").toDouble(), screen->height());
    // The window around the screen is 30 taller and shrinks with it.
    EXPECT_DOUBLE_EQ(h->find("lookPreviewWindow")->height(), 30 + 3 * line);
}

TEST_F(LookPreviewView, TheCommandListingBackgroundAndTitleBarOpenTheirOwnMenus) {
    // A command piece of the second prompt: all three command lines light, the menu sits
    // on that prompt's command.
    const auto commands = pieces("previewPiece", kind("command", 1));
    ASSERT_FALSE(commands.empty());
    // The last piece is clicked, to show that a command opens its menu from any of its words and
    // not just the first.
    click(commands.back());
    EXPECT_EQ(look->open(), Target::command(1));
    EXPECT_EQ(openEditor(), "command");
    // The open target is the command of prompt 1, yet the commands of prompts 0 and 2 get the same
    // opacity and bar, as the colours apply to all of them.
    for (int prompt : {0, 2}) {
        const auto other = pieces("previewPiece", kind("command", prompt));
        ASSERT_FALSE(other.empty());
        EXPECT_DOUBLE_EQ(cover(other.front()), 0.28);
        EXPECT_TRUE(bar(other.front()));
    }

    // Another piece moves the menu: the listing.
    const auto listing = pieces("previewPiece", kind("lists"));
    ASSERT_EQ(listing.size(), 8u);
    // Clicked while the command's menu is open: a single click has to both leave that menu and
    // open this one.
    click(listing[3]);
    EXPECT_EQ(look->open(), Target::lists());
    EXPECT_EQ(openEditor(), "lists");
    click(listing[3]);
    EXPECT_FALSE(look->open().has_value());

    // The error line has no target and swallows its click.
    const auto untargeted = pieces("previewPiece", [](const QVariantMap& t) { return t.isEmpty(); });
    // Other pieces may have an empty target as well, so the error line is picked out by its text.
    const auto error = std::find_if(untargeted.begin(), untargeted.end(), [](QQuickItem* item) {
        return item->property("pieceText").toString() == "zsh: command not found: nmp";
    });
    ASSERT_NE(error, untargeted.end());
    click(*error);
    EXPECT_FALSE(look->open().has_value());

    // Past the end of the error line: the window's colours, at the click point.
    auto* background = h->find("previewBackground");
    ASSERT_TRUE(background);
    // The point is 120 to the right of the text's end and 4 below its top, turned into the
    // background's coordinates because the background takes the click.
    const QPointF past = background->mapFromItem(*error, QPointF((*error)->width() + 120, 4));
    click(background, past.x(), past.y());
    EXPECT_EQ(look->open(), Target::window());
    EXPECT_EQ(openEditor(), "window");
    const auto point = h->find("preview")->property("model").value<LookPreviewModel*>()->windowPoint();
    // Mouse positions are whole pixels while the mapped point can be fractional, hence the
    // tolerance of 1.
    EXPECT_NEAR(point.x(), past.x(), 1);
    EXPECT_NEAR(point.y(), past.y(), 1);
    const QPointF menuAt = menus()[0]->mapToScene(QPointF(0, 0));
    EXPECT_GT(menuAt.y(), background->mapToScene(past).y());
    saveArtefact(h->render(900, 800), "terminal-look-preview-window.png");

    // The window buttons belong to the title bar.
    auto* bar = h->find("previewTitleBar");
    ASSERT_TRUE(bar);
    click(bar, 14, 15);
    EXPECT_EQ(look->open(), Target::titleBar());
    EXPECT_EQ(openEditor(), "titleBar");
}

// The title bar draws this desktop's window buttons at its right end, after the title:
// minimise, maximise, close; its left end is bare, with no coloured dots.
TEST_F(LookPreviewView, TheTitleBarHasTheWindowButtonsAtItsRight) {
    // The image is kept because the end of this test reads single pixels from it.
    const QImage shot = h->render(900, 800);
    auto* window = h->find("lookPreviewWindow");
    ASSERT_TRUE(window);
    auto* bar = findItem(window, "windowTitleBar");
    ASSERT_TRUE(bar);
    std::vector<QRectF> marks;
    // Named in the order expected from left to right, so the comparisons below can use
    // neighbouring indices.
    for (const char* name : {"minimiseMark", "maximiseMark", "closeMark"}) {
        QQuickItem* mark = findItem(bar, name);
        ASSERT_TRUE(mark && mark->isVisible()) << name;
        marks.push_back(mark->mapRectToItem(bar, QRectF(0, 0, mark->width(), mark->height())));
    }
    EXPECT_LT(marks[0].right(), marks[1].left());
    EXPECT_LT(marks[1].right(), marks[2].left());
    EXPECT_LE(marks[2].right(), bar->width());
    // Together with the check before it, this puts the last mark's right edge within the final 24
    // units of the bar.
    EXPECT_GT(marks[2].right(), bar->width() - 24);
    // Accepts every target, as no title piece may reach the first button, whether it opens a menu
    // or not.
    const auto titled = pieces("titlePiece", [](const QVariantMap&) { return true; });
    ASSERT_FALSE(titled.empty());
    for (QQuickItem* piece : titled) {
        EXPECT_LT(piece->mapRectToItem(bar, QRectF(0, 0, piece->width(), piece->height())).right(), marks[0].left());
    }
    const QRect area = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height())).toRect();
    // One pixel near the left end, at mid-height, stands for the bare bar. The scan then looks for
    // anything that differs from it.
    const QRgb barColour = shot.pixel(area.x() + 8, area.center().y());
    // Covers 8 to 89 from the left and stays 8 clear of the top and bottom edges, where a border
    // could differ. The assertion is a fatal one, so the first odd pixel ends the test instead of
    // reporting hundreds.
    for (int y = area.y() + 8; y < area.bottom() - 8; ++y) {
        for (int x = area.x() + 8; x < area.x() + 90; ++x) {
            ASSERT_EQ(shot.pixel(x, y), barColour) << "something drawn at " << x - area.x() << "," << y - area.y();
        }
    }
}

TEST_F(LookPreviewView, TitlePiecesOpenTheirPartAndTheMarkOpensNothing) {
    const auto titled = pieces("titlePiece", kind("titlePart"));
    ASSERT_FALSE(titled.empty()) << "the standard title shows parts";
    QStringList texts;
    for (QQuickItem* run : quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "titlePiece")) {
        // The texts of all runs are joined, so the check does not depend on which run holds the
        // folder.
        texts << run->property("runText").toString();
    }
    EXPECT_TRUE(texts.join(" ").contains("src/cart")) << texts.join("|").toStdString();

    QQuickItem* piece = titled.front();
    const QString id = piece->property("target").toMap().value("id").toString();
    click(piece);
    EXPECT_EQ(look->open(), Target::titlePart(id.toStdString(), Anchor::title()));
    EXPECT_EQ(openEditor(), "titlePart");
    EXPECT_DOUBLE_EQ(cover(piece), 0.28);
    saveArtefact(h->render(900, 800), "terminal-look-preview-title.png");

    // The live mark only explains.
    click(piece);
    // The piece's menu was closed just before, so an empty open target after this click shows that
    // the mark opened nothing.
    auto* mark = h->find("liveMarkArea");
    ASSERT_TRUE(mark);
    click(mark);
    EXPECT_FALSE(look->open().has_value());

    // With the title off the bar reads the terminal's own title and opens the bar's menu.
    look->editTitle([](quillfen::shell::TabTitleDesign& title) { title.isOn = false; });
    QCoreApplication::processEvents();
    // No title parts are left to click once the title is off. The text that replaces them has
    // another object name and is searched for separately.
    EXPECT_TRUE(pieces("titlePiece", kind("titlePart")).empty());
    auto titles = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "titleText");
    ASSERT_EQ(titles.size(), 1u);
    QQuickItem* title = titles[0];
    // The whole path appears here and not just two names, as the cut belongs to the design that
    // was switched off.
    EXPECT_EQ(title->property("runText").toString(), QString::fromUtf8("zsh \u2014 ~/Projects/shop/src/cart"));
    click(title);
    EXPECT_EQ(look->open(), Target::titleBar());
}

TEST_F(LookPreviewView, ThePaneShowsThePreviewAboveEveryPageButApps) {
    // This test draws the preview inside the full pane, so the fixture's own view of it is dropped
    // first.
    h.reset();
    // A separate home keeps the pane's settings apart from the look's, so no tab is stored when
    // the controller is built.
    quillfen::testing::TempHome defaultsHome;
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", defaultsHome.root() / "defaults");
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    Harness pane("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(pane.root);
    // A page of 500 leaves 500 - 420 = 80 for the preview, which is under the minimum, so 150
    // applies.
    pane.render(900, 500);
    auto* shown = pane.find("lookPreview");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    auto* window = pane.find("lookPreviewWindow");
    ASSERT_TRUE(window);
    // At most the page's height less 420, never under 150.
    EXPECT_LE(window->height(), 150);
    // Now 1400 - 420 = 980 is the limit, so the window can grow past 150 to fit its content.
    pane.render(900, 1400);
    EXPECT_GT(window->height(), 150);
    saveArtefact(pane.render(900, 1000), "terminal-pane-preview.png");
    terminal.setTab("apps");
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->isVisible());
    // On the Apps page the preview's window is gone from the tree, not just hidden, so the pointer
    // to it must not be used from here on. The outer item stays and is checked again below.
    EXPECT_FALSE(pane.find("lookPreviewWindow"));
    terminal.setTab("title");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
}

// The command, lists and window menus, each opened from its piece of the preview.
class ColorMenusView : public LookPreviewView {
protected:
    LookPreviewModel* model() const { return h->find("preview")->property("model").value<LookPreviewModel*>(); }
    std::vector<QQuickItem*> shown(const char* name) const {
        auto items = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), name);
        std::erase_if(items, [&](const QQuickItem* item) { return item->objectName() != QLatin1String(name); });
        return items;
    }
    // Returns the first piece of the kind, so "ls" stands for the command of prompt 0. An empty
    // text accepts any piece, and null means that none matched.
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
    // The open menu's editor, or none.
    QQuickItem* editor(const char* name) const {
        const auto menus = shown("lookMenu");
        // Null unless exactly one menu is open, so a second menu left behind fails the caller's
        // assertion.
        if (menus.size() != 1) {
            return nullptr;
        }
        return findItem(menus[0], QString::fromLatin1(name));
    }
    // A fatal assertion only leaves this function, not the test. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well; the same goes for closeMenu() and
    // openWindowMenu().
    void flip(QQuickItem* menu, const char* switchName) {
        auto* row = findItem(menu, QString::fromLatin1(switchName));
        ASSERT_TRUE(row) << switchName;
        auto* control = findItem(row, "menuSwitch");
        ASSERT_TRUE(control);
        click(control);
    }
    void closeMenu() {
        QTest::keyClick(h->window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_FALSE(look->open().has_value());
        ASSERT_TRUE(shown("lookMenu").empty());
    }
    void openWindowMenu() {
        auto* background = h->find("previewBackground");
        ASSERT_TRUE(background);
        // Near the top right corner, 30 in and 8 down, where no piece is expected to take the
        // click. The assertion below fails if one does.
        click(background, background->width() - 30, 8);
        ASSERT_EQ(look->open(), Target::window());
    }
    // The ink of a command piece, as drawn.
    QColor ink(const QString& text) const {
        auto* item = piece("command", text);
        // A missing piece gives an invalid colour, which differs from every colour the tests
        // expect.
        return item ? findItem(item, "pieceLabel")->property("color").value<QColor>() : QColor();
    }
};

TEST_F(ColorMenusView, TheCommandMenuWaitsForTheColoursThenColoursEachRole) {
    // The first half of the test needs the colours off, so this is checked and not assumed.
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
    ASSERT_NO_FATAL_FAILURE(closeMenu());

    // "Use" in the window menu makes the command menu usable.
    ASSERT_NO_FATAL_FAILURE(openWindowMenu());
    QQuickItem* window = editor("windowMenu");
    ASSERT_TRUE(window);
    EXPECT_TRUE(findItem(window, "windowNote")->isVisible());
    ASSERT_NO_FATAL_FAILURE(flip(window, "useSwitch"));
    EXPECT_TRUE(look->colorsInUse());
    // The menu stays open while its switch is flipped, so the pointer to its editor still holds
    // and the note goes at once.
    EXPECT_FALSE(findItem(window, "windowNote")->isVisible());
    ASSERT_NO_FATAL_FAILURE(closeMenu());

    click(piece("command", "ls"));
    // The earlier editor belonged to a menu that has since been closed, so it is looked up again.
    menu = editor("commandMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(findItem(menu, "commandHeader")->isEnabled());
    EXPECT_FALSE(findItem(menu, "commandNote")->isVisible());
    // The starting state is not taken for granted: if the command is already coloured it is
    // switched off first, so that both states of the rows are seen.
    const bool wasColouring = look->syntaxColors();
    if (wasColouring) {
        ASSERT_NO_FATAL_FAILURE(flip(menu, "colorItSwitch"));
        ASSERT_FALSE(look->syntaxColors());
    }
    EXPECT_FALSE(findItem(menu, "commandRows")->isVisible()) << "no rows while the command is not coloured";
    ASSERT_NO_FATAL_FAILURE(flip(menu, "colorItSwitch"));
    ASSERT_TRUE(look->syntaxColors());
    auto rows = quillfen::ui::viewtest::shownInTree(findItem(menu, "commandRows"), "syntaxRow");
    std::erase_if(rows, [](const QQuickItem* item) { return item->objectName() != "syntaxRow"; });
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0]->property("title").toString(), "Commands");
    // The command row shows ANSI 2 from the defaults; option and operator offer "As it is".
    EXPECT_EQ(findItem(rows[0], "syntaxColor")->property("value").toString(), "ansi:2");
    // An empty title means that this role offers no way back to an uncoloured state, unlike the
    // two checked next.
    EXPECT_EQ(findItem(rows[0], "syntaxColor")->property("standardTitle").toString(), "");
    EXPECT_EQ(findItem(rows[4], "syntaxColor")->property("standardTitle").toString(), "As it is");
    EXPECT_EQ(findItem(rows[8], "syntaxColor")->property("standardTitle").toString(), "As it is");
    saveArtefact(h->render(900, 1000), "terminal-look-command-menu.png");

    // A role's colour reaches the look's colours and the preview's command lines.
    QMetaObject::invokeMethod(findItem(rows[4], "syntaxColor"), "edited", Q_ARG(QString, "ansi:5"));
    // Lets the edit reach the preview, whose ink is compared below along with the look's own
    // value.
    QCoreApplication::processEvents();
    EXPECT_EQ(look->colors().syntax.at(SyntaxRole::option), SyntaxColor::ansi(5));
    const auto& ansi5 = look->colors().ansi[5];
    EXPECT_EQ(ink("-A"), QColor(ansi5.red, ansi5.green, ansi5.blue));
    // A colour can also be a fixed one: "#102030" is stored as the bytes 0x10, 0x20, 0x30 and no
    // longer follows the ANSI palette.
    QMetaObject::invokeMethod(findItem(rows[0], "syntaxColor"), "edited", Q_ARG(QString, "#102030"));
    QCoreApplication::processEvents();
    EXPECT_EQ(look->colors().syntax.at(SyntaxRole::command), SyntaxColor::rgb(RGB{0x10, 0x20, 0x30}));
    EXPECT_EQ(ink("ls"), QColor(0x10, 0x20, 0x30));
    // "As it is" removes the entry.
    QMetaObject::invokeMethod(findItem(rows[4], "syntaxColor"), "edited", Q_ARG(QString, "standard"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(look->colors().syntax.contains(SyntaxRole::option));
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    // The saved scheme is read by a new store, so it shows what was written and not what the look
    // holds in memory. The removed role has to be absent there too.
    settle();
    const auto saved = quillfen::colors::ColorStore(home.paths()).load(std::string(quillfen::colors::ColorStore::customSchemeID));
    EXPECT_EQ(saved.syntax.at(SyntaxRole::command), SyntaxColor::rgb(RGB{0x10, 0x20, 0x30}));
    EXPECT_FALSE(saved.syntax.contains(SyntaxRole::option));
}

TEST_F(ColorMenusView, TheWindowWellsEditTheSchemeTheCursorGoesBackToItsOwnAndTheListsMenuColoursTheListing) {
    look->editColors([](quillfen::colors::ColorScheme& scheme) {
        // Both colours are optional. Emptying them gives the wells their "own" state whatever
        // scheme the fixture starts with.
        scheme.cursor.reset();
        scheme.selectionBackground.reset();
    });
    ASSERT_NO_FATAL_FAILURE(openWindowMenu());
    QQuickItem* menu = editor("windowMenu");
    ASSERT_TRUE(menu);
    auto columns = quillfen::ui::viewtest::shownInTree(menu, "wellColumn");
    std::erase_if(columns, [](const QQuickItem* item) { return item->objectName() != "wellColumn"; });
    ASSERT_EQ(columns.size(), 4u);
    // A column shows either a plain caption or a button that clears its colour. The suffix makes
    // the two distinguishable in one string.
    const auto caption = [&](int column) {
        auto* own = findItem(columns[column], "wellCaption");
        auto* clear = findItem(columns[column], "wellClear");
        return own->isVisible() ? own->property("text").toString() : clear->property("text").toString() + " (button)";
    };
    EXPECT_EQ(caption(0), "Background");
    EXPECT_EQ(caption(2), "Cursor: own");
    EXPECT_EQ(caption(3), "Selection: own");
    const auto& scheme = look->colors();
    const auto shown = [&](int column) {
        return findItem(columns[column], "windowWell")->property("color").value<QColor>();
    };
    // With no colour of its own, the cursor's well shows the foreground, and the selection's well
    // shows ANSI 8.
    EXPECT_EQ(shown(2), QColor(scheme.foreground.red, scheme.foreground.green, scheme.foreground.blue));
    EXPECT_EQ(shown(3), QColor(scheme.ansi[8].red, scheme.ansi[8].green, scheme.ansi[8].blue));
    saveArtefact(h->render(900, 1000), "terminal-look-window-menu.png");

    // Off, the wells still edit the scheme, and the preview draws it.
    ASSERT_FALSE(look->colorsInUse());
    // The fractions become bytes by rounding: 0.1 × 255 = 25.5 gives 26, 0.2 × 255 gives 51, and
    // 0.3 × 255 = 76.5 gives 77. Cutting off would give 25 and 76.
    QMetaObject::invokeMethod(findItem(columns[0], "windowWell"), "picked", Q_ARG(QColor, QColor::fromRgbF(0.1, 0.2, 0.3)));
    QMetaObject::invokeMethod(findItem(columns[2], "windowWell"), "picked", Q_ARG(QColor, QColor(200, 100, 50)));
    QCoreApplication::processEvents();
    EXPECT_EQ(look->colors().background, (RGB{26, 51, 77})) << "each byte rounded";
    EXPECT_EQ(look->colors().cursor, (RGB{200, 100, 50}));
    EXPECT_EQ(model()->background(), QColor(26, 51, 77));
    EXPECT_EQ(caption(2), QString::fromUtf8("Cursor \u2715 (button)"));
    // The button appeared only because a cursor colour was picked. Clicking it empties the value
    // again, which is not the same as storing the foreground's colour.
    click(findItem(columns[2], "wellClear"));
    EXPECT_FALSE(look->colors().cursor.has_value()) << "back to the terminal's own";
    EXPECT_EQ(caption(2), "Cursor: own");
    EXPECT_EQ(look->open(), Target::window()) << "the menu stays open";
    ASSERT_NO_FATAL_FAILURE(closeMenu());
    // The file has to show both outcomes: the new background and the absence of a cursor colour.
    settle();
    const auto saved = quillfen::colors::ColorStore(home.paths()).load(std::string(quillfen::colors::ColorStore::customSchemeID));
    EXPECT_EQ(saved.background, (RGB{26, 51, 77}));
    EXPECT_FALSE(saved.cursor.has_value());

    // The lists menu waits for the colours too, then colours the listing.
    auto* src = piece("lists", "src");
    ASSERT_TRUE(src);
    click(src);
    QQuickItem* listsMenu = editor("listsMenu");
    ASSERT_TRUE(listsMenu);
    EXPECT_FALSE(findItem(listsMenu, "listsHeader")->isEnabled());
    EXPECT_TRUE(findItem(listsMenu, "listsNote")->isVisible());
    // Switched on while the menu is open, so the same editor has to become usable without being
    // opened again.
    look->setColorsInUse(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(findItem(listsMenu, "listsHeader")->isEnabled()) << "usable at once";
    EXPECT_FALSE(findItem(listsMenu, "listsNote")->isVisible());
    // Whichever way the switch starts, one flip has to invert it. If that turned the colours off,
    // a second flip turns them on for the checks below.
    const bool before = look->listColors();
    ASSERT_NO_FATAL_FAILURE(flip(listsMenu, "colorThemSwitch"));
    EXPECT_EQ(look->listColors(), !before);
    if (!look->listColors()) {
        ASSERT_NO_FATAL_FAILURE(flip(listsMenu, "colorThemSwitch"));
    }
    ASSERT_TRUE(look->listColors());
    // The piece is searched for again after the change. A folder in the listing is drawn bold in
    // ANSI 4.
    auto* label = findItem(piece("lists", "src"), "pieceLabel");
    EXPECT_TRUE(label->property("font").value<QFont>().bold());
    const auto& blue = look->colors().ansi[4];
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(blue.red, blue.green, blue.blue));
    ASSERT_NO_FATAL_FAILURE(closeMenu());
}

} // namespace
