#include "QuillfenApp/Kit/ChoiceVariants.hpp"

#include <QColor>

#include "QuillfenApp/Kit/KitEnvironment.hpp"

namespace quillfen::kit {

namespace {

bool present(const QVariant& value) { return value.isValid() && !value.isNull(); }

std::optional<std::string> optionalText(const QVariantMap& map, QLatin1String key) {
    const QVariant value = map.value(key);
    return present(value) ? std::optional(value.toString().toStdString()) : std::nullopt;
}

QVariant toVariant(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

std::optional<ChoiceMark> markOf(const QVariantMap& map) {
    if (auto symbol = optionalText(map, QLatin1String("symbol"))) {
        return ChoiceMark::symbol(std::move(*symbol));
    }
    const QVariant dot = map.value(QStringLiteral("dot"));
    if (!present(dot)) {
        return std::nullopt;
    }
    const QColor c = dot.value<QColor>();
    return ChoiceMark::dot(RGBA{.red = c.redF(), .green = c.greenF(), .blue = c.blueF(), .alpha = c.alphaF()});
}

// Kit fonts carry their size in pixels, one to one with points.
std::optional<ChoiceFont> fontOf(const QVariantMap& map) {
    const QVariant value = map.value(QStringLiteral("font"));
    if (!present(value)) {
        return std::nullopt;
    }
    const QFont font = value.value<QFont>();
    return ChoiceFont{.family = font.family().toStdString(),
                      .pointSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(),
                      .weight = font.weight()};
}

} // namespace

ChoiceItem choiceItemFrom(const QVariantMap& map) {
    return ChoiceItem{
        .id = map.value(QStringLiteral("id")).toString().toStdString(),
        .title = map.value(QStringLiteral("title")).toString().toStdString(),
        .aside = optionalText(map, QLatin1String("aside")),
        .detail = optionalText(map, QLatin1String("detail")),
        .mark = markOf(map),
        .font = fontOf(map),
        .section = optionalText(map, QLatin1String("section")),
        .isChosen = map.value(QStringLiteral("isChosen")).toBool(),
        .isAction = map.value(QStringLiteral("isAction")).toBool(),
        .choose = {},
    };
}

Choice<QVariant> choiceFrom(const QVariantMap& map) {
    ChoiceItem item = choiceItemFrom(map);
    return Choice<QVariant>{
        .value = map.value(QStringLiteral("value")),
        .title = std::move(item.title),
        .aside = std::move(item.aside),
        .detail = std::move(item.detail),
        .mark = std::move(item.mark),
        .font = std::move(item.font),
        .section = std::move(item.section),
    };
}

QVariantMap toVariantMap(const ChoiceItem& item) {
    QVariantMap map{
        {QStringLiteral("id"), QString::fromStdString(item.id)},
        {QStringLiteral("title"), QString::fromStdString(item.title)},
        {QStringLiteral("isChosen"), item.isChosen},
        {QStringLiteral("isAction"), item.isAction},
    };
    const auto put = [&](const char* key, const QVariant& value) {
        if (present(value)) {
            map.insert(QLatin1String(key), value);
        }
    };
    put("aside", toVariant(item.aside));
    put("detail", toVariant(item.detail));
    put("section", toVariant(item.section));
    if (!markSymbol(item.mark).isEmpty()) {
        put("symbol", markSymbol(item.mark));
    }
    if (markDot(item.mark).isValid()) {
        put("dot", markDot(item.mark));
    }
    if (item.font) {
        put("font", titleFont(item.font));
    }
    return map;
}

int markKind(const std::optional<ChoiceMark>& mark) {
    if (!mark) {
        return static_cast<int>(MarkKind::none);
    }
    return static_cast<int>(std::holds_alternative<ChoiceMark::Symbol>(mark->mark) ? MarkKind::symbol : MarkKind::dot);
}

QString markSymbol(const std::optional<ChoiceMark>& mark) {
    const auto* symbol = mark ? std::get_if<ChoiceMark::Symbol>(&mark->mark) : nullptr;
    return symbol ? QString::fromStdString(symbol->name) : QString();
}

QColor markDot(const std::optional<ChoiceMark>& mark) {
    const auto* dot = mark ? std::get_if<ChoiceMark::Dot>(&mark->mark) : nullptr;
    return dot ? toColor(dot->color) : QColor();
}

QFont titleFont(const std::optional<ChoiceFont>& font) {
    if (!font) {
        return KitEnvironment::fixedFont(KitEnvironment::FixedFont::medium13);
    }
    QFont out(QString::fromStdString(font->family));
    out.setPixelSize(static_cast<int>(font->pointSize + 0.5));
    out.setWeight(static_cast<QFont::Weight>(font->weight));
    return out;
}

} // namespace quillfen::kit
