#pragma once
#include <memory>
#include <vector>

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include "QuillfenApp/Kit/KitEnvironment.hpp"

namespace quillfen::kit::viewtest {

// One kit view given as QML text in its own window, with its own engine and so its own
// Kit environment; drawn on demand. A text without import lines gets QtQuick and
// Quillfen.Kit.
class KitHarness {
public:
    explicit KitHarness(const QString& qml, const QVariantMap& properties = {});
    ~KitHarness();

    KitEnvironment& kit() { return KitEnvironment::of(*engine_); }
    void setScheme(ColorScheme scheme, const AppTheme& theme = AppTheme::standard());

    QImage render(int width, int height);
    QQuickItem* root() const { return root_; }
    QQuickItem* find(const QString& objectName) const;
    QQuickWindow& window() { return *window_; }
    QQmlEngine& engine() { return *engine_; }

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

// An item's centre in window pixels, where a click lands on it.
QPoint centreOf(const QQuickItem* item);

// The text of a QML file beside the tests.
QString testQml(const char* name);
// Lets deleteLater() run now, as a later turn of the event loop would.
void flushDeletions();
// Saves an image under the build's artefacts folder; returns its path.
QString saveArtefact(const QImage& image, const QString& name);

} // namespace quillfen::kit::viewtest
