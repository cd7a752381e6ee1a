#pragma once
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "QuillfenApp/TerminalPane/PromptTabModel.hpp"

namespace quillfen::terminallook {
class PromptSymbolPicker;
}

namespace quillfen::terminalpane {

// The look menu of one prompt part other than the symbol, read anew on every change of
// the look; every control writes one edit of the design through the model.
class PartMenuModel : public quillfen::terminalpane::LookBound {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString partId READ partId WRITE setPartId NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // {title, subtitle, switchCaption, switchTitle}.
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    // The rows shown, top to bottom: "header", "divider", "text", "where", "background",
    // "textColor", "color", "style", "words", "ends", "options", "remove".
    Q_PROPERTY(QStringList rows READ rows NOTIFY changed)
    // The kind's option rows: "onlyRemote", "folders", "fromRepository", "icons",
    // "languages", "durationFrom", "clock", "clockSeconds".
    Q_PROPERTY(QStringList options READ options NOTIFY changed)
    // The block's fields as the menu shows them.
    Q_PROPERTY(QVariantMap block READ block NOTIFY changed)
    // The position menu: {value ("line-N" | "right"), title}.
    Q_PROPERTY(QVariantList placeChoices READ placeChoices NOTIFY changed)
    Q_PROPERTY(QString place READ place NOTIFY changed)
    // {symbol, enabled, opacity, help, accessibleLabel}.
    Q_PROPERTY(QVariantMap earlierButton READ earlierButton NOTIFY changed)
    Q_PROPERTY(QVariantMap laterButton READ laterButton NOTIFY changed)
    // The design-wide values of the kind options.
    Q_PROPERTY(int folders READ folders NOTIFY changed)
    Q_PROPERTY(bool fromRepository READ fromRepository NOTIFY changed)
    Q_PROPERTY(int durationFrom READ durationFrom NOTIFY changed)
    Q_PROPERTY(QString clock READ clock NOTIFY changed)
    Q_PROPERTY(bool clockSeconds READ clockSeconds NOTIFY changed)
    // Each {language, name, icon, shown, opacity}.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
    // The family the Nerd icons are drawn in; empty: none installed.
    Q_PROPERTY(QString nerdFamily READ nerdFamily NOTIFY changed)
public:
    explicit PartMenuModel(QObject* parent = nullptr);

    QString partId() const { return id_; }
    void setPartId(const QString& id);
    bool exists() const;
    QString kind() const;
    QVariantMap header() const;
    QStringList rows() const;
    QStringList options() const;
    QVariantMap block() const;
    QVariantList placeChoices() const;
    QString place() const;
    QVariantMap earlierButton() const;
    QVariantMap laterButton() const;
    int folders() const;
    bool fromRepository() const;
    int durationFrom() const;
    QString clock() const;
    bool clockSeconds() const;
    QVariantList languages() const;
    QString nerdFamily() const;

    // A row's {title, subtitle}; an option's with its kind.
    Q_INVOKABLE QVariantMap rowText(const QString& row) const;
    Q_INVOKABLE QVariantMap optionText(const QString& option) const;
    // A colour control: {title, standardTitle, value (a palette value)}.
    Q_INVOKABLE QVariantMap colorControl(const QString& paint) const;

    Q_INVOKABLE void setOn(bool on);
    // "text", "wordBefore", "wordAfter", "prefix", "suffix".
    Q_INVOKABLE void setWords(const QString& which, const QString& text);
    // "bold", "italic", "underline".
    Q_INVOKABLE void setStyle(const QString& which, bool on);
    Q_INVOKABLE void setColor(const QString& paint, const QString& paletteValue);
    Q_INVOKABLE void choosePlace(const QString& value);
    Q_INVOKABLE void move(bool earlier);
    Q_INVOKABLE void setOnlyRemote(bool on);
    Q_INVOKABLE void setIcons(const QString& raw);
    Q_INVOKABLE void setFolders(double value);
    Q_INVOKABLE void setFromRepository(bool on);
    Q_INVOKABLE void setDurationFrom(double value);
    Q_INVOKABLE void setClock(const QString& raw);
    Q_INVOKABLE void setClockSeconds(bool on);
    Q_INVOKABLE void setLanguageShown(const QString& raw, bool shown);
    // Closes the menu, then removes the text part.
    Q_INVOKABLE void remove();

private:
    QString id_;
};

// The look menu of the prompt symbol.
class SymbolMenuModel : public quillfen::terminalpane::LookBound {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    // {text, widen, bold, accessibleLabel, family (empty: monospaced)}.
    Q_PROPERTY(QVariantMap tile READ tile NOTIFY changed)
    // Empty while the symbol needs no Nerd Font.
    Q_PROPERTY(QString nerdNote READ nerdNote NOTIFY changed)
    // Palette values.
    Q_PROPERTY(QString color READ color NOTIFY changed)
    Q_PROPERTY(QString errorColor READ errorColor NOTIFY changed)
    Q_PROPERTY(bool bold READ bold NOTIFY changed)
    Q_PROPERTY(QString standardColorTitle READ standardColorTitle CONSTANT)
public:
    explicit SymbolMenuModel(QObject* parent = nullptr);

    QVariantMap header() const;
    QVariantMap tile() const;
    QString nerdNote() const;
    QString color() const;
    QString errorColor() const;
    bool bold() const;
    QString standardColorTitle() const;
    Q_INVOKABLE void setColor(const QString& paletteValue);
    Q_INVOKABLE void setErrorColor(const QString& paletteValue);
    Q_INVOKABLE void setBold(bool on);
};

// The pop-over in which the prompt symbol is chosen: its mode and search live as long
// as it does; a pick writes the symbol's text and stand-in into the design.
class SymbolPickerModel : public quillfen::terminalpane::LookBound {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString modesTitle READ modesTitle CONSTANT)
    Q_PROPERTY(QStringList modes READ modes CONSTANT)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString symbolText READ symbolText NOTIFY changed)
    // Empty: no Nerd Font installed (looked up each time the mode is drawn).
    Q_PROPERTY(QString nerdFamily READ nerdFamily NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QStringList emoji READ emoji CONSTANT)
public:
    explicit SymbolPickerModel(QObject* parent = nullptr);
    ~SymbolPickerModel() override;

    QString title() const;
    QString modesTitle() const;
    QStringList modes() const;
    QString mode() const;
    void setMode(const QString& raw);
    QString query() const;
    void setQuery(const QString& query);
    QString symbolText() const;
    QString nerdFamily() const;
    QVariantMap texts() const;
    QStringList emoji() const;

    // The entries of a grid (the symbols, or the Nerd glyphs) that the needle matches:
    // each {glyph, name, standIn}.
    Q_INVOKABLE QVariantList matches(bool nerd, const QString& needle) const;
    Q_INVOKABLE QString nothingFound(const QString& needle) const;
    Q_INVOKABLE bool isSelected(const QString& glyph) const;
    // A tile of either grid.
    Q_INVOKABLE void pick(const QVariantMap& glyph);
    // The text mode's field or emoji, exactly as it is.
    Q_INVOKABLE void type(const QString& text);

private:
    // Made on the first `look`: the mode it opens in comes from the symbol then.
    terminallook::PromptSymbolPicker* picker() const;
    mutable std::unique_ptr<terminallook::PromptSymbolPicker> picker_;
};

} // namespace quillfen::terminalpane
