#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/TerminalPane/FontsController.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"

namespace quillfen::terminalpane {

// What the Prompt tab's views of the shared look bind to: they re-read everything when
// the look changes. `look` may be set late; none shows nothing.
class LookBound : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look WRITE setLook NOTIFY changed)
public:
    explicit LookBound(QObject* parent = nullptr) : QObject(parent) {}
    LookController* look() const { return look_; }
    void setLook(LookController* look);

signals:
    void changed();

protected:
    // The model, or none before `look` is set.
    look::TerminalLook* model() const { return look_ ? &look_->model() : nullptr; }

private:
    QPointer<LookController> look_;
    QMetaObject::Connection connection_;
};

// The Prompt tab: the gallery of prompts drawn in the user's colours and font, and the
// card that lays out the prompt made here.
class PromptTabModel : public quillfen::terminalpane::LookBound {
    Q_OBJECT
    QML_ELEMENT
    // For the chosen font; none draws in an installed Nerd Font or the system's.
    Q_PROPERTY(quillfen::terminalpane::FontsController* fonts READ fonts WRITE setFonts NOTIFY changed)
    // Each {kind, title, symbol, spokenTitle, isSelected, help, lines}; a line {left,
    // right, last}, a run {text, ink, paper (clear: none), bold}.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    // Empty: the monospaced system font.
    Q_PROPERTY(QString swatchFamily READ swatchFamily NOTIFY changed)
    Q_PROPERTY(QColor swatchBackground READ swatchBackground NOTIFY changed)
    Q_PROPERTY(QColor swatchForeground READ swatchForeground NOTIFY changed)
    Q_PROPERTY(QString otherThemeNote READ otherThemeNote NOTIFY changed)
    Q_PROPERTY(QString promptError READ promptError NOTIFY changed)
    Q_PROPERTY(bool promptInUse READ promptInUse NOTIFY changed)
    Q_PROPERTY(bool showsDesignCard READ showsDesignCard NOTIFY changed)

    // The design card.
    Q_PROPERTY(QString cardSubtitle READ cardSubtitle NOTIFY changed)
    // Empty: none.
    Q_PROPERTY(QString lookSubtitle READ lookSubtitle NOTIFY changed)
    Q_PROPERTY(bool showsEdgeMenu READ showsEdgeMenu NOTIFY changed)
    Q_PROPERTY(int lines READ lines NOTIFY changed)
    Q_PROPERTY(bool blankLineBefore READ blankLineBefore NOTIFY changed)
    // "text" or "blocks".
    Q_PROPERTY(QString designLook READ designLook NOTIFY changed)
    Q_PROPERTY(QString edge READ edge NOTIFY changed)
    Q_PROPERTY(QVariantList edgeChoices READ edgeChoices CONSTANT)
    Q_PROPERTY(QVariantList lookChoices READ lookChoices CONSTANT)
    // Each {label, notShown, nothingHere, chips}; a chip {title, color, isOn, target}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit PromptTabModel(QObject* parent = nullptr);

    FontsController* fonts() const { return fonts_; }
    void setFonts(FontsController* fonts);

    QVariantList tiles() const;
    QString swatchFamily() const;
    QColor swatchBackground() const;
    QColor swatchForeground() const;
    QString otherThemeNote() const;
    QString promptError() const;
    bool promptInUse() const;
    bool showsDesignCard() const;
    // The tile's prompt operation; the model reports its own failure.
    Q_INVOKABLE void chooseTile(int index);

    QString cardSubtitle() const;
    QString lookSubtitle() const;
    bool showsEdgeMenu() const;
    int lines() const;
    bool blankLineBefore() const;
    QString designLook() const;
    QString edge() const;
    QVariantList edgeChoices() const;
    QVariantList lookChoices() const;
    QVariantList rows() const;
    Q_INVOKABLE void setLines(int lines);
    Q_INVOKABLE void setBlankLineBefore(bool on);
    Q_INVOKABLE void setDesignLook(const QString& raw);
    Q_INVOKABLE void setEdge(const QString& raw);
    // Appends a text part and opens its menu on its chip.
    Q_INVOKABLE void addText();

private:
    std::optional<std::string> family() const;

    QPointer<FontsController> fonts_;
    QMetaObject::Connection fontsConnection_;
};

} // namespace quillfen::terminalpane
