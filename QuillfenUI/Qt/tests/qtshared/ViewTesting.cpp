#include "ViewTesting.hpp"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtGlobal>

#include <algorithm>

#include <gtest/gtest.h>

#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"

namespace quillfen::ui::viewtest {

void failOnWarnings() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtDebugMsg || type == QtInfoMsg) {
            return;
        }
        // A web page's own console (Qt WebEngine logs it under "js") is not a view of ours.
        if (context.category && std::string_view(context.category) == "js") {
            return;
        }
        // An installed app's own icon that Qt SVG reads only in part (Alacritty's refers to
        // a gradient it never defines): the system's file, drawn as far as it goes.
        if (context.category && std::string_view(context.category) == "qt.svg" &&
            message.startsWith(QStringLiteral("/usr/share/icons/"))) {
            return;
        }
        // Qt's own animation timer says this when a busy machine delays a frame; it comes
        // from no view of ours.
        if (message.startsWith(QStringLiteral("QUnifiedTimer::stopAnimationDriver"))) {
            return;
        }
        // Qt's X11 plugin says this of a window shown again while the server's report of
        // an earlier map or unmap is still on its way: its own bookkeeping, which changes
        // nothing on the screen.
        if (message.contains(QStringLiteral("setNetWmStateOnUnmappedWindow() called on mapped window"))) {
            return;
        }
        // Qt WebEngine 6.4 says these of its own types as its QML module registers them,
        // and that the software renderer is not its graphics backend (it draws regardless).
        if ((message.startsWith(QStringLiteral("QWebEngine")) &&
             message.endsWith(QStringLiteral("You should not use it as a QML type."))) ||
            message == QStringLiteral("No suitable graphics backend found\n")) {
            return;
        }
        ADD_FAILURE() << "Qt warning: " << message.toStdString();
    });
}

completion::Suggestion suggestion(std::int64_t id, std::string name, std::optional<std::string> description,
                                  completion::SuggestionKind kind) {
    completion::Suggestion s;
    s.id = id;
    s.kind = kind;
    s.displayName = name;
    s.matchedName = std::move(name);
    s.description = std::move(description);
    return s;
}

std::vector<completion::Suggestion> numbered(int count) {
    std::vector<completion::Suggestion> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(suggestion(i, "item" + std::to_string(i), "description " + std::to_string(i)));
    }
    return all;
}

color::RGBA rgb(std::uint32_t value) { return color::RGBA::fromRGBValue(value, 1); }

namespace {
const char* defaultHost = R"(
import QtQuick
PopupView {}
)";
} // namespace

// Qt WebEngine's items are Chromium's, built without type information, which the vptr
// check cannot tell from a bad object: the tree walks leave them to the other checks.
__attribute__((no_sanitize("vptr"))) QQuickItem* findInTree(QQuickItem* item, const QString& objectName) {
    if (!item || item->objectName() == objectName) {
        return item;
    }
    for (auto* child : item->childItems()) {
        if (auto* found = findInTree(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

__attribute__((no_sanitize("vptr"))) std::vector<QQuickItem*> shownInTree(QQuickItem* item, const QString& prefix) {
    std::vector<QQuickItem*> out;
    if (!item || !item->isVisible()) {
        return out;
    }
    if (item->objectName().startsWith(prefix)) {
        out.push_back(item);
    }
    for (auto* child : item->childItems()) {
        auto more = shownInTree(child, prefix);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

QQuickItem* popupItem(const QObject* owner, const QString& name) {
    auto* popup = owner ? owner->findChild<QObject*>(name) : nullptr;
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

QQuickItem* enclosingNamed(QQuickItem* item, const QString& name, QQuickItem* otherwise) {
    for (auto* up = item; up; up = up->parentItem()) {
        if (up->objectName() == name) {
            return up;
        }
    }
    return otherwise;
}

void scrollIntoView(QQuickItem* flickable, QQuickItem* item) {
    if (!flickable || !item) {
        return;
    }
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const double top = item->mapToItem(content, QPointF(0, 0)).y();
    const double room = flickable->height() - item->height();
    const double at = flickable->property("contentY").toDouble();
    if (top < at || top > at + room) {
        const double most = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
        flickable->setProperty("contentY", std::clamp(top - room / 2, 0.0, most));
        QCoreApplication::processEvents();
    }
}

QQuickItem* hostInWindow(QQmlComponent& component, const QVariantMap& properties, QQuickWindow& window) {
    QObject* made = component.createWithInitialProperties(properties);
    auto* root = qobject_cast<QQuickItem*>(made);
    if (!root) {
        ADD_FAILURE() << component.errorString().toStdString();
        delete made;
        return nullptr;
    }
    root->setParentItem(window.contentItem());
    root->setParent(&window);
    window.setColor(Qt::transparent);
    return root;
}

PopupHarness::PopupHarness(const QString& hostQml, const QVariantMap& extra, IconStore* icons)
    : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>()) {
    registerPopupViews(*engine_, icons);
    state.setIconStore(icons);
    QQmlComponent component(engine_.get());
    component.setData(hostQml.isEmpty() ? QByteArray(defaultHost) : hostQml.toUtf8(),
                      qmlModuleFile(QStringLiteral("Quillfen/UI/Qt"), QStringLiteral("TestHost.qml")));
    QVariantMap properties = extra;
    properties.insert("popup", QVariant::fromValue<QObject*>(&state));
    root_ = hostInWindow(component, properties, *window_);
}

PopupHarness::~PopupHarness() { window_.reset(); }

QImage PopupHarness::render() { return render(state.style().panelSize(state.suggestions().size())); }

QImage PopupHarness::render(Size size) {
    int w = static_cast<int>(size.width);
    int h = static_cast<int>(size.height);
    window_->resize(w, h);
    if (root_) {
        root_->setSize(QSizeF(w, h));
    }
    window_->show();
    // Marks make their wrappers on a later turn of the event loop; a few turns settle them.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    return window_->grabWindow();
}

QQuickItem* PopupHarness::find(const QString& objectName) const {
    auto all = findAll(objectName);
    return all.empty() ? nullptr : all.front();
}

std::vector<QQuickItem*> PopupHarness::findAll(const QString& objectName) const {
    std::vector<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == objectName && item->isVisible()) {
            found.push_back(item);
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    walk(window_->contentItem());
    return found;
}

QRectF PopupHarness::bounds(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

namespace {
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

template <class F>
int count(const QImage& image, const QRectF& region, F&& test) {
    QRect r = region.toAlignedRect().intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                ++n;
            }
        }
    }
    return n;
}
} // namespace

int countNear(const QImage& image, const QRectF& region, QColor colour, int tolerance) {
    return count(image, region, [&](QColor c) { return c.alpha() > 200 && near(c, colour, tolerance); });
}

int countInk(const QImage& image, const QRectF& region, QColor background, int tolerance) {
    return count(image, region, [&](QColor c) { return !near(c, background, tolerance); });
}

int countDiffering(const QImage& a, const QImage& b, int tolerance) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            n += !near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance);
        }
    }
    return n;
}

} // namespace quillfen::ui::viewtest
