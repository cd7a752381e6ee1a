#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

// A glyph search's typed text and what it matches against (normalisedGlyphQuery).
class KitGlyphQuery : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlyphQuery)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString normalised READ normalised NOTIFY textChanged)
public:
    explicit KitGlyphQuery(QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QString normalised() const { return normalised_; }

signals:
    void textChanged();

private:
    QString text_;
    QString normalised_;
};

} // namespace quillfen::kit
