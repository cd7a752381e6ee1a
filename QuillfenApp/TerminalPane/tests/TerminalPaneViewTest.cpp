#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <fstream>

#include <gtest/gtest.h>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/TerminalPane/FontsController.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "testing/TempHome.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "ViewTesting.hpp"

void qml_register_types_Quillfen_Kit();
void qml_register_types_Quillfen_TerminalPane();

using namespace quillfen::terminalpane;

namespace {

QQuickItem* findItem(QQuickItem* from, const QString& name);

// One view of the module, given as QML text, in its own window.
struct Harness {
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    QQuickItem* root = nullptr;

    Harness(const QByteArray& qml, const QVariantMap& properties) {
        quillfen::kit::KitEnvironment::setAnimationsOffByDefault(true);
        quillfen::ui::useQmlModule(*engine, &qml_register_types_Quillfen_Kit);
        quillfen::ui::useQmlModule(*engine, &qml_register_types_Quillfen_TerminalPane);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Quillfen.Kit\nimport Quillfen.TerminalPane\n" + qml,
                          quillfen::ui::qmlModuleFile("Quillfen/TerminalPane", "TestHost.qml"));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        root = quillfen::ui::viewtest::hostInWindow(component, properties, *window);
        window->setColor(Qt::white);
    }
    ~Harness() { window.reset(); }

    QImage render(int width, int height) {
        window->resize(width, height);
        root->setSize(QSizeF(width, height));
        window->show();
        QCoreApplication::processEvents();
        return window->grabWindow();
    }
    QQuickItem* find(const char* name) const { return findItem(window->contentItem(), QString::fromUtf8(name)); }
};

QString saveArtefact(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLFEN_ARTEFACTS));
    const QString path = QStringLiteral(QUILLFEN_ARTEFACTS "/") + name;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

void typeInto(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) {
        QTest::keyClick(window, *c);
    }
}

// Items of repeaters and pop-ups hang in the item tree, not always the object tree.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) {
        return nullptr;
    }
    if (from->objectName() == name) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (auto* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QPoint at(const QQuickItem* item, double x, double y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

class FakeFonts final : public FontsBackend {
public:
    std::vector<std::string> text;
    std::optional<std::string> chosen;
    std::vector<std::string> installs;
    std::vector<std::string> installedFamilies() override { return text; }
    std::vector<std::string> terminalFamilies() override { return text; }
    std::optional<std::string> chosenFont() override { return chosen; }
    std::vector<TerminalIcons::Report> refreshIconTerminals() override { return {}; }
    std::vector<TerminalFontReport> fontReports() override { return {}; }
    std::optional<quillfen::prompt::GlyphChoice> glyphs() override { return std::nullopt; }
    bool hasHelper() override { return true; }
    void syncAfterChange(bool, bool) override {}
    bool useAutomaticGlyphs() override { return false; }
    FontHelper::Release listRelease() override {
        return {"v3.4.0",
                {{"Hack", 2'400'000, true}, {"JetBrainsMono", 3'100'000, false}, {"NerdFontsSymbolsOnly", 1'000'000, false}}};
    }
    TerminalIcons::Outcome turnOnAll(const std::vector<IconTerminal>&, const FontHelper::Progress&) override { return {}; }
    TerminalIcons::Outcome turnOn(const IconTerminal&, const std::vector<std::string>&, const FontHelper::Progress&) override {
        return {};
    }
    std::vector<std::string> turnOff(const IconTerminal&, const std::vector<std::string>&) override { return {}; }
    std::vector<std::string> applyChosenFont(const IconTerminal&) override { return {}; }
    std::vector<std::string> revertFont(const IconTerminal&) override { return {}; }
    TerminalIcons::Outcome setFont(const std::optional<std::string>& family) override {
        chosen = family;
        return {{"chose"}, false};
    }
    FontHelper::Installed install(const std::string& name, const FontHelper::Progress&) override {
        installs.push_back(name);
        return {name, "v3.4.0", {}};
    }
    std::vector<std::string> families(const std::vector<std::string>&) override { return {}; }
};

struct Queue {
    std::deque<std::function<void()>> tasks;
    TerminalFontsModel::Runner runner() {
        auto push = [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
        return {push, push};
    }
    void drain() {
        while (!tasks.empty()) {
            auto f = std::move(tasks.front());
            tasks.pop_front();
            f();
        }
    }
};

} // namespace

TEST(ColorWellView, DragSetsSaturationAndBrightnessAndClampsAtTheEdges) {
    Harness h(R"(
        Item {
            property color bound: "#FF0000"
            ColorWell {
                objectName: "well"
                x: 10; y: 10
                title: "Background"
                color: parent.bound
                onPicked: c => parent.bound = c
            }
        })",
              {});
    ASSERT_TRUE(h.root);
    h.render(320, 420);
    auto* well = h.find("well");
    ASSERT_TRUE(well);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(well, 22, 12));
    QCoreApplication::processEvents();
    auto* field = h.find("saturationBrightness");
    ASSERT_TRUE(field) << "the picker did not open";
    saveArtefact(h.window->grabWindow(), "terminal-pane-color-picker.png");
    const double w = field->width(), ht = field->height();
    // A quarter in and a quarter down: saturation 0.25, brightness 0.75 of red.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 4, ht / 4));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, w / 4, ht / 4));
    QColor bound = h.root->property("bound").value<QColor>();
    EXPECT_NEAR(bound.redF(), 0.75, 0.01);
    EXPECT_NEAR(bound.greenF(), 0.75 * 0.75, 0.01);
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->property("text").toString(), bound.name(QColor::HexRgb).toUpper());
    // Dragged out past the bottom-left corner: no saturation and no brightness, black.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 2, ht / 2));
    QTest::mouseMove(h.window.get(), at(field, -30, ht + 40));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, -30, ht + 40));
    bound = h.root->property("bound").value<QColor>();
    EXPECT_EQ(bound.name(), "#000000");
    auto* knob = findItem(field, "fieldKnob");
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->x(), -8);
    EXPECT_EQ(knob->y(), ht - 8);
    // The hue track clamps too: far right is hue 1, which is red again.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 2, ht / 2));
    QTest::mouseMove(h.window.get(), at(field, w + 50, -50));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, w + 50, -50));
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#ff0000");
    auto* hue = h.find("hueTrack");
    ASSERT_TRUE(hue);
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(hue, 20, 8));
    QTest::mouseMove(h.window.get(), at(hue, hue->width() + 50, 8));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(hue, hue->width() + 50, 8));
    bound = h.root->property("bound").value<QColor>();
    EXPECT_EQ(bound.name(), "#ff0000");
    auto* hueKnob = findItem(hue, "trackKnob");
    EXPECT_EQ(hueKnob->x(), hue->width() - 16);
    saveArtefact(h.window->grabWindow(), "terminal-pane-color-picker-dragged.png");
}

TEST(ColorWellView, TypedHexPicksAndStaysAsTyped) {
    Harness h(R"(
        Item {
            property color bound: "#000000"
            ColorWell { objectName: "well"; title: "Text"; color: parent.bound; onPicked: c => parent.bound = c }
        })",
              {});
    ASSERT_TRUE(h.root);
    h.render(320, 420);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(h.find("well"), 10, 10));
    QCoreApplication::processEvents();
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    hex->forceActiveFocus();
    QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h.window.get(), "#abc");
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#000000");
    typeInto(h.window.get(), "def");
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#abcdef");
    EXPECT_EQ(hex->property("text").toString(), "#abcdef");
}

TEST(FontTabView, OneColumnBelow720PointsAndTwoFrom720) {
    auto backend = std::make_shared<FakeFonts>();
    backend->text = {"Hack Nerd Font Mono", "JetBrainsMono Nerd Font Mono"};
    backend->chosen = "Hack Nerd Font Mono";
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    model.refresh();
    queue.drain();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    auto* list = h.find("fontList");
    auto* downloads = h.find("downloadList");
    ASSERT_TRUE(list && downloads);

    saveArtefact(h.render(719, 900), "terminal-pane-font-719.png");
    EXPECT_EQ(h.find("fontGrid")->property("columns").toInt(), 1);
    EXPECT_EQ(list->x(), downloads->x());
    EXPECT_GT(downloads->y(), list->y());

    saveArtefact(h.render(720, 900), "terminal-pane-font-720.png");
    EXPECT_EQ(h.find("fontGrid")->property("columns").toInt(), 2);
    EXPECT_GT(downloads->x(), list->x());
    EXPECT_EQ(downloads->y(), list->y());
    EXPECT_EQ(h.find("everyTerminalTitle")->property("title").toString(), "Hack Nerd Font in 0 of 0 terminals");
    EXPECT_FALSE(h.find("noTextFonts")->isVisible());

    // Choosing a row marks it before the work is done; the work then saves it.
    auto* row = h.find("fontRow-JetBrainsMono Nerd Font");
    ASSERT_TRUE(row);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(row, 30, 10));
    EXPECT_EQ(controller.chosenFont(), "JetBrainsMono Nerd Font Mono");
    EXPECT_EQ(controller.busy(), "choose");
    queue.drain();
    EXPECT_EQ(backend->chosen, "JetBrainsMono Nerd Font Mono");

    // "Get" downloads; the list shows its loading state until it is fetched again.
    auto* get = h.find("get-JetBrainsMono");
    ASSERT_TRUE(get);
    EXPECT_FALSE(h.find("get-Hack")->isVisible());
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(get, get->width() / 2, get->height() / 2));
    EXPECT_TRUE(h.find("releaseLoading")->isVisible());
    queue.drain();
    EXPECT_EQ(backend->installs, (std::vector<std::string>{"JetBrainsMono"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("releaseLoading")->isVisible());
    EXPECT_EQ(controller.summary(), "Installed JetBrainsMono");
    saveArtefact(h.render(720, 900), "terminal-pane-font-installed.png");
}

TEST(FontTabView, SearchFiltersAndNamesWhatFoundNothing) {
    auto backend = std::make_shared<FakeFonts>();
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    model.refresh();
    queue.drain();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(800, 900);
    EXPECT_TRUE(h.find("noTextFonts")->isVisible());
    EXPECT_EQ(controller.downloads(" mono ").size(), 1);
    h.root->setProperty("query", " zzz ");
    QCoreApplication::processEvents();
    auto* none = h.find("noMatch");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->property("text").toString(), QString::fromUtf8("No font named like “ zzz ”."));
    saveArtefact(h.render(800, 900), "terminal-pane-font-nothing-found.png");
}

TEST(TerminalPaneView, TheTabBarStoresTheTabAndAFreshFontTabForgetsItsSearch) {
    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.root() / "defaults");
    defaults.set("terminalTab", "Colors");
    auto backend = std::make_shared<FakeFonts>();
    TerminalPaneController terminal(defaults, backend);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 900);
    // An unknown stored value opens on Prompt.
    EXPECT_EQ(terminal.tab(), "prompt");
    EXPECT_FALSE(h.find("fontGrid"));
    auto* bar = h.find("terminalTabs");
    ASSERT_TRUE(bar);
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "font"));
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string("terminalTab"), "font");
    ASSERT_TRUE(h.find("fontGrid"));
    auto* font = h.find("terminalPage");
    QQuickItem* tab = font->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    tab->setProperty("query", "mono");
    saveArtefact(h.render(900, 900), "terminal-pane-font-tab.png");
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "title"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("fontGrid"));
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "font"));
    QCoreApplication::processEvents();
    tab = font->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->property("query").toString(), "");
    // "Choose Apps…" switches to the Apps tab.
    QMetaObject::invokeMethod(tab, "openApps");
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string("terminalTab"), "apps");
}

TEST(TerminalPaneView, SupportedTerminalsFoldOpensWhenNothingIsInstalledAndRemembersTheUsersChoice) {
    quillfen::testing::TempHome home;
    home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
    home.setEnv("PATH", (home.root() / "bin").string());
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.config() / "quillfen/defaults");
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1000);
    EXPECT_EQ(terminal.installedCount(), 0);
    auto* title = h.find("supportedTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("title").toString(), "Every supported terminal (22)");
    EXPECT_EQ(title->property("subtitle").toString(), "");
    ASSERT_TRUE(h.find("supportedList")->isVisible());
    auto* kitty = h.find("tile-kitty");
    ASSERT_TRUE(kitty);
    EXPECT_FALSE(h.find("terminalCard") && h.find("terminalCard")->isVisible());
    // Resting on a tile opens its card after a moment; leaving closes it.
    QTest::mouseMove(h.window.get(), at(kitty, 20, 14));
    QTest::qWait(500);
    EXPECT_TRUE(kitty->property("showing").toBool());
    saveArtefact(h.window->grabWindow(), "terminal-pane-apps-supported.png");
    QTest::mouseMove(h.window.get(), QPoint(890, 990));
    QCoreApplication::processEvents();
    EXPECT_FALSE(kitty->property("showing").toBool());

    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(h.find("supportedHeader"), 40, 8));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("supportedList")->isVisible());
    EXPECT_TRUE(title->property("subtitle").toString().startsWith("Alacritty, cmux, Cursor"));
    saveArtefact(h.render(900, 400), "terminal-pane-apps-folded.png");

    // With an installed terminal the stored choice still wins.
    std::filesystem::create_directories(home.data() / "applications");
    std::ofstream(home.data() / "applications/kitty.desktop") << "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n";
    terminal.discover();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.installedCount(), 1);
    EXPECT_FALSE(h.find("supportedList")->isVisible());
    EXPECT_TRUE(title->property("subtitle").toString().endsWith(" · 1 on this Mac"));
}
