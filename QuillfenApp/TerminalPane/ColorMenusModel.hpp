#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/TerminalPane/LookController.hpp"

namespace quillfen::terminalpane {

// The command, lists and window menus and the editors they share with the Colors tab
// (the window's colour wells, the command-line colour rows), over the shared look: every
// read is the look's state now, every write goes through the look, which saves it.
class ColorMenusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look WRITE setLook NOTIFY changed)
    // Each header {title, subtitle, caption, switchTitle, disabled}.
    Q_PROPERTY(QVariantMap commandHeader READ commandHeader NOTIFY changed)
    Q_PROPERTY(QVariantMap listsHeader READ listsHeader NOTIFY changed)
    Q_PROPERTY(QVariantMap windowHeader READ windowHeader NOTIFY changed)
    Q_PROPERTY(bool colorsInUse READ colorsInUse NOTIFY changed)
    Q_PROPERTY(bool syntaxColors READ syntaxColors NOTIFY changed)
    Q_PROPERTY(bool listColors READ listColors NOTIFY changed)
    // Empty: no note.
    Q_PROPERTY(QString commandNote READ commandNote NOTIFY changed)
    Q_PROPERTY(QString listsNote READ listsNote NOTIFY changed)
    Q_PROPERTY(QString windowNote READ windowNote NOTIFY changed)
    // Each well {name, color, caption, captionClears, clearHelp}, in column order.
    Q_PROPERTY(QVariantList wells READ wells NOTIFY changed)
    // Each role's row {title, value ("standard", "ansi:N" or "#rrggbb"), standardTitle
    // (empty: no standard choice)}, in role order.
    Q_PROPERTY(QVariantList syntaxRows READ syntaxRows NOTIFY changed)
public:
    explicit ColorMenusModel(QObject* parent = nullptr);

    LookController* look() const { return look_; }
    void setLook(LookController* look);

    QVariantMap commandHeader() const;
    QVariantMap listsHeader() const;
    QVariantMap windowHeader() const;
    bool colorsInUse() const;
    bool syntaxColors() const;
    bool listColors() const;
    QString commandNote() const;
    QString listsNote() const;
    QString windowNote() const;
    QVariantList wells() const;
    QVariantList syntaxRows() const;

    Q_INVOKABLE void setColorsInUse(bool on);
    Q_INVOKABLE void setSyntaxColors(bool on);
    Q_INVOKABLE void setListColors(bool on);
    // The well of this column (0 to 3) took a colour, or went back to the terminal's own.
    Q_INVOKABLE void setWellColor(int column, const QColor& colour);
    Q_INVOKABLE void clearWell(int column);
    // The row of this role (0 to 9) took a palette value; standard removes its entry.
    Q_INVOKABLE void setSyntaxColor(int role, const QString& value);

signals:
    void changed();

private:
    QPointer<LookController> look_;
    QMetaObject::Connection connection_;
};

} // namespace quillfen::terminalpane
