#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include "LookFixture.hpp"
#include "PaneViewHarness.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPane/LookPreviewModel.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "ViewTesting.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;
using Target = quillfen::settings::TerminalLook::Target;
using Anchor = quillfen::settings::TerminalLook::Anchor;

namespace {

const QByteArray previewHost = R"(
Item {
    id: root
    required property LookController look
    TerminalLookPreview { objectName: "preview"; x: 20; y: 20; width: 860; look: root.look; maxHeight: 640 }
}
)";

class LookPreviewView : public quillfen::terminallook::fixture::LookTest {
protected:
    void SetUp() override {
        LookTest::SetUp();
        // The tab title on, with the folder cut to two names.
        look->editTitle([](quillfen::shell::TabTitleDesign& title) {
            title.isOn = true;
            title.folders = 2;
        });
        controller = std::make_unique<LookController>(*look);
        h = std::make_unique<Harness>(previewHost, QVariantMap{{"look", QVariant::fromValue(controller.get())}});
        ASSERT_TRUE(h->root);
        h->render(900, 800);
    }
    void TearDown() override {
        h.reset();
        controller.reset();
    }

    // The drawn pieces (of the transcript or the title bar) whose target matches.
    std::vector<QQuickItem*> pieces(const char* name, const std::function<bool(const QVariantMap&)>& wanted) const {
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : quillfen::ui::viewtest::shownInTree(h->window->contentItem(), name)) {
            if (item->objectName() == QLatin1String(name) && wanted(item->property("target").toMap())) {
                found.push_back(item);
            }
        }
        return found;
    }
    static std::function<bool(const QVariantMap&)> kind(const char* wanted, int prompt = -1) {
        return [=](const QVariantMap& target) {
            if (target.value("kind").toString() != QLatin1String(wanted)) {
                return false;
            }
            return prompt < 0 || target.value(target.contains("line") ? "line" : "prompt").toInt() == prompt;
        };
    }
    std::vector<QQuickItem*> menus() const {
        auto shown = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "lookMenu");
        std::erase_if(shown, [](const QQuickItem* item) { return item->objectName() != "lookMenu"; });
        return shown;
    }
    QString openEditor() const {
        const auto shown = menus();
        return shown.size() == 1 ? shown[0]->property("editor").toString() : QString("%1 menus").arg(shown.size());
    }
    void click(QQuickItem* item, double x, double y) {
        QTest::mouseClick(h->window.get(), Qt::LeftButton, {}, at(item, x, y));
        QCoreApplication::processEvents();
    }
    void click(QQuickItem* item) { click(item, item->width() / 2, item->height() / 2); }
    // The cover's opacity over a piece: 0 unlit, 0.16 lit, 0.28 open.
    static double cover(QQuickItem* piece) {
        auto* lit = findItem(piece, "pieceCover");
        return lit ? lit->opacity() : -1;
    }
    static bool bar(QQuickItem* piece) {
        auto* line = findItem(piece, "pieceBar");
        return line && line->opacity() > 0;
    }

    std::unique_ptr<LookController> controller;
    std::unique_ptr<Harness> h;
};

TEST_F(LookPreviewView, HoveringAPartLightsItInEveryPromptAndAClickOpensItsMenuAtTheFirstPiece) {
    const auto first = pieces("previewPiece", kind("part", 0));
    ASSERT_FALSE(first.empty()) << "the custom design's parts carry their targets";
    QQuickItem* piece = first.front();
    const QVariantMap target = piece->property("target").toMap();
    const QString id = target.value("id").toString();
    const auto sameId = [&](int prompt) {
        return pieces("previewPiece", [&](const QVariantMap& t) {
            return kind("part", prompt)(t) && t.value("id").toString() == id;
        });
    };
    ASSERT_FALSE(sameId(1).empty());
    ASSERT_FALSE(sameId(2).empty());

    QTest::mouseMove(h->window.get(), at(piece, piece->width() / 2, piece->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(h->find("preview")->property("model").value<LookPreviewModel*>()->hovered(), target);
    for (int prompt : {0, 1, 2}) {
        for (QQuickItem* same : sameId(prompt)) {
            EXPECT_DOUBLE_EQ(cover(same), 0.16) << prompt;
            EXPECT_FALSE(bar(same));
        }
    }
    EXPECT_DOUBLE_EQ(cover(pieces("previewPiece", kind("lists")).front()), 0) << "other targets stay unlit";
    EXPECT_TRUE(menus().empty()) << "hovering opens nothing";

    click(piece);
    EXPECT_EQ(look->open(), Target::part(id.toStdString(), Anchor::prompt(0)));
    ASSERT_EQ(menus().size(), 1u);
    EXPECT_EQ(openEditor(), id == "symbol" ? "symbol" : "part");
    for (QQuickItem* same : sameId(2)) {
        EXPECT_DOUBLE_EQ(cover(same), 0.28);
        EXPECT_TRUE(bar(same));
    }
    // The menu hangs under the first piece of prompt 0's part.
    const QRectF menu(menus()[0]->mapToScene(QPointF(0, 0)), menus()[0]->size());
    EXPECT_GT(menu.top(), piece->mapToScene(QPointF(0, piece->height())).y());
    EXPECT_LT(menu.top(), piece->mapToScene(QPointF(0, piece->height())).y() + 40);
    saveArtefact(h->render(900, 800), "terminal-look-preview-part.png");

    // A second click on the open piece closes it.
    click(piece);
    EXPECT_FALSE(look->open().has_value());
    EXPECT_TRUE(menus().empty());
}

TEST_F(LookPreviewView, TheCommandListingBackgroundAndTitleBarOpenTheirOwnMenus) {
    // A command piece of the second prompt: all three command lines light, the menu sits
    // on that prompt's command.
    const auto commands = pieces("previewPiece", kind("command", 1));
    ASSERT_FALSE(commands.empty());
    click(commands.back());
    EXPECT_EQ(look->open(), Target::command(1));
    EXPECT_EQ(openEditor(), "command");
    for (int prompt : {0, 2}) {
        const auto other = pieces("previewPiece", kind("command", prompt));
        ASSERT_FALSE(other.empty());
        EXPECT_DOUBLE_EQ(cover(other.front()), 0.28);
        EXPECT_TRUE(bar(other.front()));
    }

    // Another piece moves the menu: the listing.
    const auto listing = pieces("previewPiece", kind("lists"));
    ASSERT_EQ(listing.size(), 8u);
    click(listing[3]);
    EXPECT_EQ(look->open(), Target::lists());
    EXPECT_EQ(openEditor(), "lists");
    click(listing[3]);
    EXPECT_FALSE(look->open().has_value());

    // The error line has no target and swallows its click.
    const auto untargeted = pieces("previewPiece", [](const QVariantMap& t) { return t.isEmpty(); });
    const auto error = std::find_if(untargeted.begin(), untargeted.end(), [](QQuickItem* item) {
        return item->property("pieceText").toString() == "zsh: command not found: nmp";
    });
    ASSERT_NE(error, untargeted.end());
    click(*error);
    EXPECT_FALSE(look->open().has_value());

    // Past the end of the error line: the window's colours, at the click point.
    auto* background = h->find("previewBackground");
    ASSERT_TRUE(background);
    const QPointF past = background->mapFromItem(*error, QPointF((*error)->width() + 120, 4));
    click(background, past.x(), past.y());
    EXPECT_EQ(look->open(), Target::window());
    EXPECT_EQ(openEditor(), "window");
    const auto point = h->find("preview")->property("model").value<LookPreviewModel*>()->windowPoint();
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

TEST_F(LookPreviewView, TitlePiecesOpenTheirPartAndTheMarkOpensNothing) {
    const auto titled = pieces("titlePiece", kind("titlePart"));
    ASSERT_FALSE(titled.empty()) << "the standard title shows parts";
    QStringList texts;
    for (QQuickItem* run : quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "titlePiece")) {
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
    auto* mark = h->find("liveMarkArea");
    ASSERT_TRUE(mark);
    click(mark);
    EXPECT_FALSE(look->open().has_value());

    // With the title off the bar reads the terminal's own title and opens the bar's menu.
    look->editTitle([](quillfen::shell::TabTitleDesign& title) { title.isOn = false; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(pieces("titlePiece", kind("titlePart")).empty());
    auto titles = quillfen::ui::viewtest::shownInTree(h->window->contentItem(), "titleText");
    ASSERT_EQ(titles.size(), 1u);
    QQuickItem* title = titles[0];
    EXPECT_EQ(title->property("runText").toString(), QString::fromUtf8("zsh \u2014 ~/Projects/shop/src/cart"));
    click(title);
    EXPECT_EQ(look->open(), Target::titleBar());
}

TEST_F(LookPreviewView, TheScreenTakesTheWholeTranscriptUnderTheLimitAndScrollsBelowIt) {
    auto* preview = h->find("preview");
    auto* model = preview->property("model").value<LookPreviewModel*>();
    auto* screen = h->find("previewScreen");
    ASSERT_TRUE(model && screen);
    const double line = model->lineHeight();
    const int rows = static_cast<int>(model->rows().size());
    EXPECT_GE(rows, 7);
    EXPECT_DOUBLE_EQ(screen->height(), rows * line + 28);
    preview->setProperty("maxHeight", 40);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(screen->height(), 3 * line) << "never less than three lines";
    EXPECT_GT(screen->property("contentHeight").toDouble(), screen->height());
    EXPECT_DOUBLE_EQ(h->find("lookPreviewWindow")->height(), 30 + 3 * line);
}

TEST_F(LookPreviewView, ThePaneShowsThePreviewAboveEveryPageButApps) {
    h.reset();
    quillfen::testing::TempHome defaultsHome;
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", defaultsHome.root() / "defaults");
    TerminalPaneController terminal(defaults, nullptr, nullptr, look.get());
    Harness pane("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(pane.root);
    pane.render(900, 500);
    auto* shown = pane.find("lookPreview");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    auto* window = pane.find("lookPreviewWindow");
    ASSERT_TRUE(window);
    // At most the page's height less 420, never under 150.
    EXPECT_LE(window->height(), 150);
    pane.render(900, 1400);
    EXPECT_GT(window->height(), 150);
    saveArtefact(pane.render(900, 1000), "terminal-pane-preview.png");
    terminal.setTab("apps");
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(pane.find("lookPreviewWindow"));
    terminal.setTab("title");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
}

} // namespace
