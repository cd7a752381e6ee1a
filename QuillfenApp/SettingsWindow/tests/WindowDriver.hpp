#pragma once
// What the settings window's view tests share: the window made in a temporary home, and
// finding, clicking, hovering, typing into and photographing its items.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "ViewTesting.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::settingswindow::windowtest {

// Whether a section's part is still being made in a window.
inline bool partsLoading() { return SettingsWindow::makingParts(); }

// The processor time this process has had: what the making of a part got of the machine.
inline std::chrono::nanoseconds processorTime() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline void settle() {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
    }
    if (partsLoading()) {
        // Parts are made in slices between the event loop's turns, which a busy machine
        // spaces out: the wait is measured in the processor time the making gets, and in
        // wall time only for a making that waits on nothing, well inside the test's limit.
        const auto start = processorTime();
        const bool ended = QTest::qWaitFor(
            [&] { return !partsLoading() || processorTime() - start > std::chrono::seconds(20); }, 240'000);
        EXPECT_TRUE(ended && !partsLoading()) << "a section's part was never made";
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
        }
    }
}

inline QImage saveArtefact(const QImage& image, const std::string& name) {
    std::filesystem::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(image.save(QString::fromStdString(std::string(QUILLFEN_ARTEFACTS "/") + name)));
    return image;
}

// By the visual tree, from the window's content item, which holds the pop-overs' overlay
// too: a repeater's items have no object parent to search.
inline QQuickItem* findIn(QQuickItem* item, const QString& name) { return ui::viewtest::findInTree(item, name); }

inline void findAllIn(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
    if (item->objectName() == name) {
        out.push_back(item);
    }
    for (auto* child : item->childItems()) {
        findAllIn(child, name, out);
    }
}

// The parts a section's part holder has on the page, made or being made, also those that
// hang in loaders of its own.
inline std::vector<QQuickItem*> partsOf(QQuickItem* holder) {
    std::vector<QQuickItem*> parts;
    for (auto* child : holder->childItems()) {
        if (child->inherits("QQuickLoader")) {
            const auto made = child->childItems();
            parts.insert(parts.end(), made.begin(), made.end());
        } else {
            parts.push_back(child);
        }
    }
    return parts;
}

inline QPoint centre(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A terminal look over the home's files whose work comes back on the main thread, in a
// light desktop, reloading no terminal.
inline std::unique_ptr<look::TerminalLook> testTerminalLook(const platform::UserPaths& paths) {
    look::TerminalLook::Options options;
    options.post = [](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    };
    options.appearance = [] { return colors::ColorScheme::Appearance::light; };
    options.reloadNative = [](settings::NativeTerminal) {};
    return std::make_unique<look::TerminalLook>(paths, [] {}, options);
}

// A settings window on a fresh home: the derived fixture makes it with its inputs.
struct WindowDriver : ::testing::Test {
    quillfen::testing::TempHome home;
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "defaults"};
    std::unique_ptr<kit::AppLook> look;
    std::unique_ptr<ui::PopupSettings> popup;
    std::unique_ptr<SettingsWindow> window;

    void SetUp() override { kit::KitEnvironment::setAnimationsOffByDefault(true); }

    QQuickWindow& qwindow() { return window->window(); }
    QQuickItem* find(const QString& name) const { return findIn(window->window().contentItem(), name); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&qwindow(), key, modifiers);
        settle();
    }
    // Pressed where a person would press, on the window as its next frame lays it out; and
    // what the press changed laid out before the test reads it.
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&qwindow()));
        QTest::mouseClick(&qwindow(), Qt::LeftButton, {}, centre(item));
        settle();
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&qwindow()));
    }
    void clickAt(QPoint point) {
        QTest::mouseClick(&qwindow(), Qt::LeftButton, {}, point);
        settle();
    }
    // Scrolls the page so the item is on screen.
    void reveal(QQuickItem* item) {
        auto* page = find("page");
        ASSERT_NE(page, nullptr);
        // Where the item stands once a pending layout has placed it.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&qwindow()));
        const double y = item->mapToItem(page->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        page->setProperty("contentY", std::max(0.0, y - 120));
        settle();
    }
    void hover(QPoint point) {
        QTest::mouseMove(&qwindow(), point);
        settle();
    }
    // The help text shown while the pointer rests on the item: the text of its shown tip
    // of that name, or "" when none shows.
    QString helpOver(QQuickItem* item, const char* tip) {
        if (!item) {
            return {};
        }
        // From outside it, so the pointer enters it even where the last test left it.
        hover(QPoint(1, 1));
        hover(centre(item));
        // The item's own tip first: many controls have one of the same name.
        auto* shown = item->findChild<QObject*>(QString::fromUtf8(tip));
        if (!shown) {
            shown = window->root()->findChild<QObject*>(QString::fromUtf8(tip));
        }
        if (!shown || !QTest::qWaitFor([&] { return shown->property("visible").toBool(); })) {
            return {};
        }
        return shown->property("text").toString();
    }
    QImage shot(const std::string& name) {
        settle();
        return saveArtefact(qwindow().grabWindow(), name);
    }
};

} // namespace quillfen::settingswindow::windowtest
