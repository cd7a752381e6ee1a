#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::terminalpane {

// The Colors tab's view of the shared terminal look: the scheme gallery, the switches
// and the sixteen colours, every write through the look; and the scheme the pointer
// rests on, which the live preview draws in place of the look's own colours.
class ColorsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Terminal section")
    Q_PROPERTY(bool colorsInUse READ colorsInUse NOTIFY changed)
    Q_PROPERTY(bool syntaxColors READ syntaxColors NOTIFY changed)
    Q_PROPERTY(bool listColors READ listColors NOTIFY changed)
    // Empty while the last application succeeded.
    Q_PROPERTY(QString colorError READ colorError NOTIFY changed)
    Q_PROPERTY(QString searchPrompt READ searchPrompt NOTIFY changed)
    Q_PROPERTY(bool hasNativeTerminals READ hasNativeTerminals NOTIFY changed)
    // The custom scheme's sixteen colours, and their names.
    Q_PROPERTY(QVariantList ansi READ ansi NOTIFY changed)
    Q_PROPERTY(QStringList ansiLabels READ ansiLabels CONSTANT)
    // The id of the tile the live preview shows; empty: the look's own colours.
    Q_PROPERTY(QString previewedId READ previewedId NOTIFY previewChanged)
public:
    explicit ColorsController(look::TerminalLook& look, QObject* parent = nullptr);
    ~ColorsController() override;

    bool colorsInUse() const { return look_.colorsInUse(); }
    bool syntaxColors() const { return look_.syntaxColors(); }
    bool listColors() const { return look_.listColors(); }
    QString colorError() const;
    QString searchPrompt() const;
    bool hasNativeTerminals() const { return !look_.nativeTerminals().empty(); }
    QVariantList ansi() const;
    QStringList ansiLabels() const;
    QString previewedId() const { return QString::fromStdString(previewedId_); }
    // What the live preview draws instead of the look's colours; none most of the time.
    const std::optional<colors::ColorScheme>& previewed() const { return previewed_; }

    // The gallery for the view state: {columns, canFold, folded, foldText, noMatch
    // (empty: none), count, rows: [[tile…]…] with the last row filled up by empty maps};
    // each tile {id, title, symbol, spokenTitle, isSelected, preset, help, background,
    // foreground, ansi}.
    Q_INVOKABLE QVariantMap gallery(const QString& query, const QString& filter, double width, bool foldOpen) const;
    // The pointer entered or left a library tile.
    Q_INVOKABLE void hover(const QString& id, bool entered);
    // The tab went off screen.
    Q_INVOKABLE void clearPreview();
    // A click on a tile: a library scheme becomes the custom colours, turned on.
    Q_INVOKABLE void pick(const QString& id);
    Q_INVOKABLE void setColorsInUse(bool on) { look_.setColorsInUse(on); }
    Q_INVOKABLE void setSyntaxColors(bool on) { look_.setSyntaxColors(on); }
    Q_INVOKABLE void setListColors(bool on) { look_.setListColors(on); }
    // A well of the sixteen colours picked a colour.
    Q_INVOKABLE void setAnsi(int index, const QColor& color);

signals:
    void changed();
    void previewChanged();

private:
    void setPreview(std::optional<colors::ColorScheme> scheme, std::string id);
    const colors::ColorScheme* preset(const QString& id) const;

    look::TerminalLook& look_;
    std::optional<colors::ColorScheme> previewed_;
    std::string previewedId_;
    platform::ChangeSignal<look::TerminalLook::Field>::Id connection_ = 0;
};

} // namespace quillfen::terminalpane
