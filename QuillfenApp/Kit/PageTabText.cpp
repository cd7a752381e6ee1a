#include "QuillfenApp/Kit/PageTabText.hpp"

#include "QuillfenApp/KitModel/PageTabs.hpp"

namespace quillfen::kit {

QString PageTabText::label(const QString& title, const QVariant& count) {
    std::optional<long long> shown;
    if (count.isValid() && !count.isNull()) {
        bool isNumber = false;
        const long long value = count.toLongLong(&isNumber);
        if (isNumber) {
            shown = value;
        }
    }
    return QString::fromStdString(tabAccessibilityLabel(title.toStdString(), shown));
}

QString PageTabText::shortcut(int position) {
    return QString::fromStdString(tabShortcut(position).value_or(std::string()));
}

} // namespace quillfen::kit
