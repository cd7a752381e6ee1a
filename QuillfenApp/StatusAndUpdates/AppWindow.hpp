#pragma once
#include "QuillfenApp/KitModel/Palette.hpp"

#include <QString>

#include <optional>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace quillfen::app {

// A window of the app's QML module over its model (the window's required "model"), made
// in `engine`, which learns the kit's and the app's types and, when one is given, the
// palette to draw in. None when the QML is in error; the reason goes to standard error.
QQuickWindow* makeAppWindow(QQmlEngine& engine, const QString& file, QObject* model, const std::optional<kit::Palette>& palette);

} // namespace quillfen::app
