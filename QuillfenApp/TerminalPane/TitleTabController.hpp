#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/TerminalPane/LookController.hpp"

namespace quillfen::terminalpane {

// The tab title as the Tab Title tab, its part and title-bar menus and the title icon
// picker show it: every read goes to the shared look's title anew, every edit through
// the look's title edits (which save themselves). Made in QML on the section's look.
class TitleTabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(bool isOn READ isOn NOTIFY changed)
    Q_PROPERTY(QString separator READ separator NOTIFY changed)
    // {value, title, aside}: the five separators, then "Your own" when it is none of them.
    Q_PROPERTY(QVariantList separatorChoices READ separatorChoices NOTIFY changed)
    // The ids of the parts shown and not shown, in title order. Only ids: a list that
    // stays equal keeps its chips (and an open menu's fields) while a part is edited.
    Q_PROPERTY(QStringList shownParts READ shownParts NOTIFY changed)
    Q_PROPERTY(QStringList hiddenParts READ hiddenParts NOTIFY changed)
    // Empty: the last save went through.
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(int folders READ folders NOTIFY changed)
public:
    explicit TitleTabController(QObject* parent = nullptr);
    ~TitleTabController() override;

    LookController* look() const { return look_; }
    void setLook(LookController* look);

    bool isOn() const;
    QString separator() const;
    QVariantList separatorChoices() const;
    QStringList shownParts() const;
    QStringList hiddenParts() const;
    QString titleError() const;
    int folders() const;

    Q_INVOKABLE void setOn(bool on);
    Q_INVOKABLE void chooseSeparator(const QString& separator);
    // Typed into the box: control characters dropped, at most 40 characters.
    Q_INVOKABLE void typeSeparator(const QString& separator);
    // A text part "text", its menu opened at its chip. Returns its id.
    Q_INVOKABLE QString addText();
    // The same from the title bar's menu: opened in the title while it is on.
    Q_INVOKABLE QString addTextFromTitleBar();

    // One part's menu: {exists, kind, title, subtitle, switchTitle, isOn, text, icon,
    // iconLabel, showsClearIcon, rows: [names], earlier and later: {enabled, opacity, help,
    // label}}; exists false when no part has the id.
    Q_INVOKABLE QVariantMap part(const QString& id) const;
    // The chip's label: the icon and a space before the kind's name or the text.
    Q_INVOKABLE QString chipTitle(const QString& id) const;
    Q_INVOKABLE bool chipIsOpen(const QString& id) const;
    Q_INVOKABLE void setPartOn(const QString& id, bool on);
    Q_INVOKABLE void setPartText(const QString& id, const QString& text);
    Q_INVOKABLE void setPartIcon(const QString& id, const QString& icon);
    Q_INVOKABLE void move(const QString& id, bool earlier);
    Q_INVOKABLE void setFolders(const QString& id, double value);
    // Closes the menu, then removes the text part.
    Q_INVOKABLE void remove(const QString& id);

    // The icon picker: "Symbols", "Nerd Font" or "Emoji or text" for an icon.
    Q_INVOKABLE QString startMode(const QString& icon) const;
    // {glyph, name} of the mode's grid for the needle (trimmed and lower-cased already).
    Q_INVOKABLE QVariantList matches(const QString& mode, const QString& needle) const;
    Q_INVOKABLE QString nothingFound(const QString& needle) const;
    Q_INVOKABLE QStringList emoji() const;
    Q_INVOKABLE QString cleanIcon(const QString& text) const;
    // The family the Nerd glyphs are drawn in, asked of the fonts anew; empty without one.
    Q_INVOKABLE QString nerdFamily() const;

signals:
    void lookChanged();
    void changed();

private:
    look::TerminalLook* model() const { return look_ ? &look_->model() : nullptr; }
    QStringList chips(bool shown) const;

    QPointer<LookController> look_;
    QMetaObject::Connection connection_;
};

} // namespace quillfen::terminalpane
