#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// The page tab bar's texts for QML: accessibility labels and shortcuts.
class PageTabText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // count: a number, or undefined for a tab without one.
    Q_INVOKABLE static QString label(const QString& title, const QVariant& count);
    // Empty past the ninth tab.
    Q_INVOKABLE static QString shortcut(int position);
};

} // namespace quillfen::kit
