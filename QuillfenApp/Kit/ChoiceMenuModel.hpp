#pragma once
#include <vector>

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/KitModel/Choice.hpp"

namespace quillfen::kit {

// A choice menu's button and list over its choices and the value it shows: the current
// choice (the first whose value equals the selection), and one list entry per choice,
// its id the value's text, checked when its value equals the selection. Choices are
// objects with value, title and optionally aside, detail, symbol or dot, font, section.
class ChoiceMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices WRITE setChoices NOTIFY changed)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY changed)
    Q_PROPERTY(int currentMarkKind READ currentMarkKind NOTIFY changed)
    Q_PROPERTY(QString currentSymbol READ currentSymbol NOTIFY changed)
    Q_PROPERTY(QColor currentDot READ currentDot NOTIFY changed)
public:
    explicit ChoiceMenuModel(QObject* parent = nullptr);

    QVariantList choices() const { return choiceMaps_; }
    void setChoices(const QVariantList& choices);
    QVariant selection() const { return selection_; }
    void setSelection(const QVariant& selection);
    QVariantList items() const;
    // "None" when no choice holds the selection.
    QString currentTitle() const;
    int currentMarkKind() const;
    QString currentSymbol() const;
    QColor currentDot() const;

    // Chooses the entry with this id (the first, should two share it).
    Q_INVOKABLE void choose(const QString& id);

signals:
    void changed();
    // The value the owner is asked to take.
    void select(const QVariant& value);

private:
    void rebuild();
    const Choice<QVariant>* current() const;

    QVariantList choiceMaps_;
    std::vector<Choice<QVariant>> choices_;
    QVariant selection_;
    std::vector<ChoiceItem> items_;
};

} // namespace quillfen::kit
