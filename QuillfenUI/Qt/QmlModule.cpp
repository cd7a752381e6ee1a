#include "QuillfenUI/Qt/QmlModule.hpp"

#include <QQmlEngine>
#include <QUrl>

namespace quillfen::ui {
namespace {
const QString modulesRoot = QStringLiteral("qrc:/qt/qml");
}

void useQmlModule(QQmlEngine& engine, void (*registration)()) {
    // The caller's reference to it is what counts; the engine calls it on import.
    (void)registration;
    engine.addImportPath(modulesRoot);
}

QUrl qmlModuleFile(const QString& modulePath, const QString& fileName) {
    return QUrl(modulesRoot + QLatin1Char('/') + modulePath + QLatin1Char('/') + fileName);
}

} // namespace quillfen::ui
