#pragma once
#include <QColor>
#include <QFont>
#include <QVariantMap>

#include "QuillfenApp/KitModel/Choice.hpp"

namespace quillfen::kit {

// Choice entries as QML writes them: objects with the keys id (entries) or value
// (choices), title, and optionally aside, detail, symbol (a symbol name) or dot (a
// colour), font, section, isChosen, isAction.

// An entry without its action, which its list gives it.
ChoiceItem choiceItemFrom(const QVariantMap& map);
Choice<QVariant> choiceFrom(const QVariantMap& map);
QVariantMap toVariantMap(const ChoiceItem& item);
// A mark as ChoiceMarkView draws it: its kind (ChoiceMarkView.Kind), the symbol's name
// (empty for none), the dot's colour (invalid for none).
enum class MarkKind { none, symbol, dot };
int markKind(const std::optional<ChoiceMark>& mark);
QString markSymbol(const std::optional<ChoiceMark>& mark);
QColor markDot(const std::optional<ChoiceMark>& mark);
// The title's font: its own, else the kit's 13-point medium.
QFont titleFont(const std::optional<ChoiceFont>& font);

} // namespace quillfen::kit
