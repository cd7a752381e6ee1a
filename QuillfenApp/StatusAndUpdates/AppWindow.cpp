/*
 * Loads a QML file of the app's module into the caller's engine and returns its root object as a
 * window, or null with the errors printed. The caller owns the returned window.
 */
#include "QuillfenApp/StatusAndUpdates/AppWindow.hpp"

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>

void qml_register_types_Quillfen_App();
void qml_register_types_Quillfen_Kit();

namespace quillfen::app {

QQuickWindow* makeAppWindow(QQmlEngine& engine, const QString& file, QObject* model, const std::optional<kit::Palette>& palette) {
    ui::useQmlModule(engine, &qml_register_types_Quillfen_Kit);
    ui::useQmlModule(engine, &qml_register_types_Quillfen_App);
    // Set before the component is created, so the palette is in place when the window's bindings
    // are first evaluated.
    if (palette) {
        kit::KitEnvironment::of(engine).palette()->setPalette(*palette);
    }
    QQmlComponent component(&engine, ui::qmlModuleFile(QStringLiteral("Quillfen/App"), file));
    // A component in error must not be asked to create: Qt reads its missing parts.
    QObject* made = component.isReady()
                        ? component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})
                        : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    // Also null when the root object is of another type; that object is deleted below, and
    // deleting null does nothing.
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete made;
    }
    return window;
}

} // namespace quillfen::app
