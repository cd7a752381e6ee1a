#include "QuillfenApp/Kit/KitGlyphQuery.hpp"

#include "QuillfenApp/KitModel/GlyphQuery.hpp"

namespace quillfen::kit {

KitGlyphQuery::KitGlyphQuery(QObject* parent) : QObject(parent) {}

void KitGlyphQuery::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    normalised_ = QString::fromStdString(normalisedGlyphQuery(text.toStdString()));
    emit textChanged();
}

} // namespace quillfen::kit
