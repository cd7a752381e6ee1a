/*
 * Builds a view from QML text in an engine and window of its own, so tests can set its scheme,
 * render it and look up its items. The constructor registers the module, compiles the text and
 * hosts the result in the window. If compiling fails it records a test failure and returns before
 * a root is set, so tests check root() first. Free functions read test files, save images and
 * flush deferred deletions.
 */
#include "KitHarness.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include "QuillfenUI/Qt/QmlModule.hpp"
#include "ViewTesting.hpp"

void qml_register_types_Quillfen_Kit();

namespace quillfen::kit::viewtest {

namespace {

// Every test view imports the same two modules; a text that names its own imports keeps them.
QByteArray withImports(const QString& qml) {
    const QByteArray text = qml.toUtf8();
    if (text.trimmed().startsWith("import ")) {
        return text;
    }
    // The two added lines shift the line numbers in QML errors by two.
    return "import QtQuick\nimport Quillfen.Kit\n" + text;
}

} // namespace

KitHarness::KitHarness(const QString& qml, const QVariantMap& properties)
    : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>()) {
    ui::useQmlModule(*engine_, &qml_register_types_Quillfen_Kit);
    QQmlComponent component(engine_.get());
    // The URL is the base for relative names in the text, which resolve as they would in a file of
    // the module.
    component.setData(withImports(qml), ui::qmlModuleFile(QStringLiteral("Quillfen/Kit"), QStringLiteral("TestHost.qml")));
    if (!component.isReady()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return;
    }
    root_ = ui::viewtest::hostInWindow(component, properties, *window_);
}

// The window and its items go before the engine, which their bindings still need.
KitHarness::~KitHarness() { window_.reset(); }

void KitHarness::setScheme(ColorScheme scheme, const AppTheme& theme) {
    kit().palette()->setPalette(Palette(scheme, theme));
}

QImage KitHarness::render(int width, int height) {
    window_->resize(width, height);
    if (root_) {
        root_->setSize(QSizeF(width, height));
    }
    window_->show();
    // Showing and resizing the window post events, which are handled before the picture is taken.
    QCoreApplication::processEvents();
    return window_->grabWindow();
}

QQuickItem* KitHarness::find(const QString& objectName) const {
    return root_ ? root_->findChild<QQuickItem*>(objectName) : nullptr;
}

QPoint centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QString testQml(const char* name) {
    QFile file(QStringLiteral(QUILLFEN_KIT_TESTS "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString saveArtefact(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLFEN_ARTEFACTS));
    const QString path = QStringLiteral(QUILLFEN_ARTEFACTS "/") + name;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// Items let go with deleteLater() go now, and what their going set off runs.
void flushDeletions() {
    // processEvents() alone does not carry out deferred deletions, so they are sent by type first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace quillfen::kit::viewtest

