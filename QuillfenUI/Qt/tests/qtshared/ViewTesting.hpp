#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenUI/Qt/PopupViewState.hpp"

namespace quillfen::ui::viewtest {

// Every Qt or QML warning from here on fails the running test.
void failOnWarnings();

completion::Suggestion suggestion(std::int64_t id, std::string name, std::optional<std::string> description = {},
                                  completion::SuggestionKind kind = completion::SuggestionKind::subcommand);
std::vector<completion::Suggestion> numbered(int count);

color::RGBA rgb(std::uint32_t value);

// Makes the component's root item with the given properties and puts it in the window,
// which then owns it; nullptr (and a test failure) when the component does not make an item.
QQuickItem* hostInWindow(QQmlComponent& component, const QVariantMap& properties, QQuickWindow& window);

// The first item of that name at or below `item` in the visual tree (which also holds a
// window's pop-overs and a repeater's items, that no object parent search reaches).
QQuickItem* findInTree(QQuickItem* item, const QString& objectName);
// Every visible item below `item`, itself included, whose name starts with the prefix,
// in tree order; hidden branches are passed over.
std::vector<QQuickItem*> shownInTree(QQuickItem* item, const QString& prefix);
// The item a pop-up draws in, for the pop-up of that name among `owner`'s objects (the
// pop-up carries the name, not that item); nullptr when no such pop-up was made.
QQuickItem* popupItem(const QObject* owner, const QString& name);
// The nearest item above `item` named `name` (a scroller of its own, such as a sheet's), or
// `otherwise`.
QQuickItem* enclosingNamed(QQuickItem* item, const QString& name, QQuickItem* otherwise);
// Scrolls a Flickable until the item inside it is in view (centred when it was not).
void scrollIntoView(QQuickItem* flickable, QQuickItem* item);

// One PopupView (or a host around it, given as QML text that takes `popup` and the
// named objects) in its own window, drawn on demand.
class PopupHarness {
public:
    explicit PopupHarness(const QString& hostQml = {}, const QVariantMap& extra = {}, IconStore* icons = nullptr);
    ~PopupHarness();

    PopupViewState state;

    // Sizes the window as the style's panel for its rows and draws it.
    QImage render();
    QImage render(Size size);
    QQuickItem* find(const QString& objectName) const;
    std::vector<QQuickItem*> findAll(const QString& objectName) const;
    // An item's rectangle in window pixels.
    static QRectF bounds(const QQuickItem* item);
    QQuickWindow& window() { return *window_; }
    QQuickItem* root() const { return root_; }

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

// Pixels in a region whose colour is near the given one (each channel within
// tolerance, fully or mostly opaque).
int countNear(const QImage& image, const QRectF& region, QColor colour, int tolerance = 40);
// Pixels that differ clearly from the colour at the region's first pixel.
int countInk(const QImage& image, const QRectF& region, QColor background, int tolerance = 40);
// Pixels of two pictures of one size whose colours differ by more than the tolerance in a
// channel.
int countDiffering(const QImage& a, const QImage& b, int tolerance);

} // namespace quillfen::ui::viewtest
