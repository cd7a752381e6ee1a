#pragma once
#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "ViewTesting.hpp"

void qml_register_types_Quillfen_Kit();
void qml_register_types_Quillfen_TerminalPane();

// What the Terminal section's view tests share: one view of the module in its own
// window, the item finder and the screenshots.
namespace quillfen::terminalpane::viewtest {

inline QQuickItem* findItem(QQuickItem* from, const QString& name);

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

inline QString saveArtefact(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLFEN_ARTEFACTS));
    const QString path = QStringLiteral(QUILLFEN_ARTEFACTS "/") + name;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

inline void typeInto(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) {
        QTest::keyClick(window, *c);
    }
}

// Items of repeaters and pop-ups hang in the item tree, not always the object tree.
inline QQuickItem* findItem(QQuickItem* from, const QString& name) {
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

inline QPoint at(const QQuickItem* item, double x, double y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

// The help shown while the pointer rests on the item: its tip's text once the tip shows,
// else "".
inline std::string helpOver(QQuickWindow& window, QQuickItem* item) {
    if (!item) {
        return "<no such item>";
    }
    // From outside it, so the pointer enters it wherever it was.
    QTest::mouseMove(&window, QPoint(1, 1));
    QCoreApplication::processEvents();
    QTest::mouseMove(&window, at(item, item->width() / 2, item->height() / 2));
    auto* tip = item->findChild<QObject*>(QStringLiteral("helpTip"));
    if (!tip || !QTest::qWaitFor([&] { return tip->property("visible").toBool(); })) {
        return "";
    }
    return tip->property("text").toString().toStdString();
}

// What a screen reader says after the item's name.
inline std::string describedAs(QQuickItem* item) {
    auto* spoken = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return spoken ? spoken->text(QAccessible::Description).toStdString() : "<not accessible>";
}

} // namespace quillfen::terminalpane::viewtest
