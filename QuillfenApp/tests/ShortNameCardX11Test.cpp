// The short-name card in a window, over a stand-in for the integration settings whose
// check asks a real login zsh in a temporary home: what the status line and Apply show
// while the user types, applies and the stored name changes elsewhere.
#include "QuillfenApp/SettingsWindowHost/ShortNameCard.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "ViewTesting.hpp"
#include "testing/TempHome.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

void qml_register_types_Quillfen_App();
void qml_register_types_Quillfen_Kit();

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
namespace sn = shell::ShortName;

QPoint centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

// What the card asks of the integration settings: the stored name, the check through
// the user's zsh, and an apply that stores the name or fails as a link can.
class Integration {
public:
    Integration() {
        std::ofstream(home.home() / ".zshrc") << "alias gg='git status'\n";
    }

    ShortNameCard::Integration hooks() {
        return {
            .shortName = [this] { return stored; },
            .checkShortName =
                [this](const std::string& name, std::function<void(sn::Check)> done) {
                    checked.push_back(name);
                    // Off the main thread, as the probe runs; the verdict comes back on it.
                    std::thread([this, name, done = std::move(done)] {
                        auto verdict = sn::check(name, home.config() / "quillfen/shell/bin", home.paths());
                        QMetaObject::invokeMethod(qApp, [done, verdict] { done(verdict); }, Qt::QueuedConnection);
                    }).detach();
                },
            .applyShortName =
                [this](const std::string& name) {
                    applied.push_back(name);
                    stored = name;
                    if (card) {
                        card->storedNameChanged();
                    }
                },
            .shortNameError = [this] { return error; },
        };
    }

    qtest::TempHome home;
    std::string stored = "qf";
    std::optional<std::string> error;
    std::vector<std::string> checked;
    std::vector<std::string> applied;
    ShortNameCard* card = nullptr;
};

class ShortNameCardView : public ::testing::Test {
protected:
    void SetUp() override {
        ui::useQmlModule(engine, &qml_register_types_Quillfen_Kit);
        ui::useQmlModule(engine, &qml_register_types_Quillfen_App);
        window.resize(480, 260);
        window.setColor(Qt::white);
    }

    void make() {
        card = std::make_unique<ShortNameCard>(integration.hooks());
        integration.card = card.get();
        QQmlComponent component(&engine, ui::qmlModuleFile("Quillfen/App", "ShortNameCardView.qml"));
        root = ui::viewtest::hostInWindow(component, {{"card", QVariant::fromValue(card.get())}}, window);
        ASSERT_TRUE(root);
        root->setWidth(460);
        root->setX(10);
        root->setY(10);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QQuickItem* item(const char* name) { return root->findChild<QQuickItem*>(name); }
    QString shown(const char* name) { return item(name)->property("text").toString(); }
    bool applyEnabled() { return item("shortNameApply")->isEnabled(); }
    // The one status row shown, and its text.
    std::string statusRow() {
        std::string row;
        for (const char* name : {"shortNameChecking", "shortNameNote", "shortNameVerdict"}) {
            if (item(name)->isVisible()) {
                EXPECT_TRUE(row.empty()) << "one status row at a time";
                row = std::string(name) + ": " + shown(name).toStdString();
            }
        }
        return row;
    }
    bool rowIs(const std::string& row) {
        return waitFor([&] { return statusRow() == row; });
    }
    void type(const QString& text) {
        auto* field = item("shortNameField")->findChild<QQuickItem*>("textBoxInput");
        field->forceActiveFocus();
        for (const QChar c : text) {
            QTest::keyClick(&window, c.toLatin1());
        }
    }
    void clearField() {
        auto* field = item("shortNameField")->findChild<QQuickItem*>("textBoxInput");
        field->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_Backspace);
    }
    void screenshot(const std::string& name) {
        const QImage shot = window.grabWindow();
        fs::create_directories(QUILLFEN_ARTEFACTS);
        EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / name).string()), "PNG"));
    }

    Integration integration;
    // Outlives the view, whose bindings read it to the end.
    std::unique_ptr<ShortNameCard> card;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
};

TEST_F(ShortNameCardView, TheStoredNameIsShownAsRunningAndCannotBeAppliedAgain) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(shown("shortNameField").toStdString(), "qf");
    EXPECT_EQ(item("shortNameHeader")->property("subtitle").toString().toStdString(),
              "Type it instead of quillfen in new terminal tabs: qf theme set pure. Leave it empty to keep only quillfen.");
    ASSERT_TRUE(rowIs("shortNameVerdict: qf runs quillfen in new terminal tabs."));
    EXPECT_EQ(item("shortNameVerdict")->property("color").value<QColor>(), QColor("#34C759"));
    EXPECT_FALSE(applyEnabled());
    EXPECT_FALSE(item("shortNameFailure")->isVisible());
    screenshot("short-name-card-stored.png");

    // Spaces around the stored name change nothing and start no check.
    const auto checks = integration.checked.size();
    type(" ");
    QTest::keyClick(&window, Qt::Key_Home);
    type(" ");
    EXPECT_EQ(card->draft().toStdString(), " qf ");
    EXPECT_EQ(statusRow(), "shortNameVerdict: qf runs quillfen in new terminal tabs.");
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(integration.checked.size(), checks);

    // A change of the stored name elsewhere replaces what is being typed.
    type("xy");
    integration.stored = "zz";
    card->storedNameChanged();
    EXPECT_EQ(shown("shortNameField").toStdString(), "zz");
    ASSERT_TRUE(rowIs("shortNameVerdict: zz runs quillfen in new terminal tabs."));
}

// One window through the card's states: a taken name, a rule, a free name applied, and
// the name cleared with a failing link.
TEST_F(ShortNameCardView, TypingChecksAppliesAndRemoves) {
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_TRUE(rowIs("shortNameVerdict: qf runs quillfen in new terminal tabs."));
    clearField();
    ASSERT_TRUE(rowIs("shortNameNote: Apply to keep only quillfen."));
    const auto before = integration.checked.size();
    // From the first key: a pause between the two would let a probe of "g" through.
    const auto typed = std::chrono::steady_clock::now();
    type("g");
    type("g");
    EXPECT_EQ(statusRow(), "shortNameChecking: Checking whether gg is free\u2026");
    EXPECT_FALSE(applyEnabled());
    EXPECT_EQ(item("shortNameHeader")->property("subtitle").toString().toStdString(),
              "Type it instead of quillfen in new terminal tabs: gg theme set pure. Leave it empty to keep only quillfen.");
    screenshot("short-name-card-checking.png");
    // Return while the check runs does nothing.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(integration.applied.empty());
    // The probe waits for a pause of 0.4 s in the typing; a busy machine may have taken
    // that long for the checks and the picture above.
    if (std::chrono::steady_clock::now() - typed < std::chrono::milliseconds(350)) {
        EXPECT_EQ(integration.checked.size(), before) << "no probe before the typing pauses";
    }

    ASSERT_TRUE(rowIs("shortNameVerdict: gg is taken: gg is an alias for git status. That one would run instead; pick "
                      "another name."));
    EXPECT_EQ(std::vector<std::string>(integration.checked.begin() + static_cast<long>(before), integration.checked.end()),
              std::vector<std::string>{"gg"});
    EXPECT_EQ(item("shortNameVerdict")->property("color").value<QColor>(), QColor("#FF3B30"));
    EXPECT_FALSE(applyEnabled());
    screenshot("short-name-card-taken.png");

    clearField();
    type("quillfen");
    // No pause: the rule's message comes with the check, which starts at once.
    EXPECT_EQ(integration.checked.back(), "quillfen");
    ASSERT_TRUE(rowIs("shortNameVerdict: Quillfen is its full name already."));
    EXPECT_EQ(item("shortNameVerdict")->property("color").value<QColor>(), QColor("#FF9500"));
    EXPECT_FALSE(applyEnabled());
    screenshot("short-name-card-rule.png");

    clearField();
    type("qq");
    ASSERT_TRUE(rowIs("shortNameVerdict: qq is free."));
    ASSERT_TRUE(applyEnabled());
    screenshot("short-name-card-free.png");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(integration.applied, std::vector<std::string>{"qq"});
    // The verdict already known now meets the stored name.
    EXPECT_EQ(statusRow(), "shortNameVerdict: qq runs quillfen in new terminal tabs.");
    EXPECT_FALSE(applyEnabled());

    // Cleared while a name is stored: removing it is offered at once, and applied.
    clearField();
    ASSERT_TRUE(rowIs("shortNameNote: Apply to keep only quillfen."));
    ASSERT_TRUE(applyEnabled());
    integration.error = "Could not link ~/.config/quillfen/shell/bin/qf: permission denied";
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(item("shortNameApply")));
    EXPECT_EQ(integration.applied, (std::vector<std::string>{"qq", ""}));
    EXPECT_EQ(statusRow(), "shortNameNote: Only quillfen.");
    EXPECT_FALSE(applyEnabled());
    ASSERT_TRUE(waitFor([&] { return item("shortNameFailure")->isVisible(); }));
    EXPECT_EQ(item("shortNameFailure")->property("title").toString().toStdString(), "Couldn't set the short name");
    EXPECT_EQ(item("shortNameFailure")->property("detail").toString().toStdString(),
              "Could not link ~/.config/quillfen/shell/bin/qf: permission denied");
    screenshot("short-name-card-failed.png");
}

} // namespace
} // namespace quillfen::app
