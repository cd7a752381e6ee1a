/*
 * Shows a QML alert window with two texts and blocks the caller in a local event loop until the
 * window is hidden. The QML engine is built for this one call and destroyed with it, so each alert
 * loads its types and its QML afresh.
 */
#include "QuillfenApp/StartAlert.hpp"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

#include "QuillfenApp/Activation.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"

void qml_register_types_Quillfen_App();
void qml_register_types_Quillfen_Kit();

namespace quillfen::app {

void showStartAlert(const std::string& message, const std::string& informative) {
    QQmlEngine engine;
    ui::useQmlModule(engine, &qml_register_types_Quillfen_Kit);
    ui::useQmlModule(engine, &qml_register_types_Quillfen_App);
    QQmlComponent component(&engine, ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("StartAlert.qml")));
    // Declared after the engine and the component, so the window is destroyed before both. A root
    // object that is not a window is freed by this pointer too.
    std::unique_ptr<QObject> made(component.isReady()
                                      ? component.createWithInitialProperties({
                                            {QStringLiteral("message"), QString::fromStdString(message)},
                                            {QStringLiteral("informative"), QString::fromStdString(informative)},
                                        })
                                      : nullptr);
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    QEventLoop loop;
    // Connected before show(), so no hiding is missed; the signal that comes with the showing
    // carries true and is ignored.
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) {
            loop.quit();
        }
    });
    window->show();
    window->raise();
    window->requestActivate();
    ensureActivated(*window);
    loop.exec();
}

} // namespace quillfen::app
