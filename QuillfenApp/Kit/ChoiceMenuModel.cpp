#include "QuillfenApp/Kit/ChoiceMenuModel.hpp"

#include "QuillfenApp/Kit/ChoiceVariants.hpp"

namespace quillfen::kit {

ChoiceMenuModel::ChoiceMenuModel(QObject* parent) : QObject(parent) {}

void ChoiceMenuModel::setChoices(const QVariantList& choices) {
    choiceMaps_ = choices;
    choices_.clear();
    for (const QVariant& choice : choices) {
        choices_.push_back(choiceFrom(choice.toMap()));
    }
    rebuild();
}

void ChoiceMenuModel::setSelection(const QVariant& selection) {
    if (selection == selection_ && selection.typeId() == selection_.typeId()) {
        return;
    }
    selection_ = selection;
    rebuild();
}

void ChoiceMenuModel::rebuild() {
    items_ = menuItems<QVariant>(
        choices_, selection_, [](const QVariant& value) { return value.toString().toStdString(); },
        [this](const QVariant& value) { emit select(value); });
    emit changed();
}

QVariantList ChoiceMenuModel::items() const {
    QVariantList maps;
    maps.reserve(static_cast<qsizetype>(items_.size()));
    for (const auto& item : items_) {
        maps.append(toVariantMap(item));
    }
    return maps;
}

const Choice<QVariant>* ChoiceMenuModel::current() const {
    return currentChoice<QVariant>(choices_, selection_);
}

QString ChoiceMenuModel::currentTitle() const {
    const auto* choice = current();
    return choice ? QString::fromStdString(choice->title) : QStringLiteral("None");
}

int ChoiceMenuModel::currentMarkKind() const {
    const auto* choice = current();
    return markKind(choice ? choice->mark : std::nullopt);
}

QString ChoiceMenuModel::currentSymbol() const {
    const auto* choice = current();
    return markSymbol(choice ? choice->mark : std::nullopt);
}

QColor ChoiceMenuModel::currentDot() const {
    const auto* choice = current();
    return markDot(choice ? choice->mark : std::nullopt);
}

void ChoiceMenuModel::choose(const QString& id) {
    const std::string key = id.toStdString();
    for (const auto& item : items_) {
        if (item.id == key) {
            // The owner's answer rebuilds the entries: run a copy of the action.
            const auto choose = item.choose;
            choose();
            return;
        }
    }
}

} // namespace quillfen::kit
