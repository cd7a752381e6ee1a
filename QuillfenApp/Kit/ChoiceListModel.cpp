#include "QuillfenApp/Kit/ChoiceListModel.hpp"

#include <QColor>
#include <QFont>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/ChoiceList.hpp"

namespace quillfen::kit {

namespace {

std::optional<std::string> optionalText(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<ChoiceMark> markOf(const QVariantMap& map) {
    if (auto symbol = optionalText(map, "symbol")) {
        return ChoiceMark::symbol(std::move(*symbol));
    }
    const QVariant dot = map.value(QStringLiteral("dot"));
    if (dot.isValid() && !dot.isNull()) {
        const QColor c = dot.value<QColor>();
        return ChoiceMark::dot(RGBA{.red = c.redF(), .green = c.greenF(), .blue = c.blueF(), .alpha = c.alphaF()});
    }
    return std::nullopt;
}

// Kit fonts carry their size in pixels, one to one with points.
std::optional<ChoiceFont> fontOf(const QVariantMap& map) {
    const QVariant value = map.value(QStringLiteral("font"));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const QFont font = value.value<QFont>();
    return ChoiceFont{.family = font.family().toStdString(),
                      .pointSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(),
                      .weight = font.weight()};
}

QFont toFont(const ChoiceFont& font) {
    QFont out(QString::fromStdString(font.family));
    out.setPixelSize(static_cast<int>(font.pointSize + 0.5));
    out.setWeight(static_cast<QFont::Weight>(font.weight));
    return out;
}

QVariant toVariant(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

std::optional<ChoiceKey> choiceKey(int key) {
    switch (key) {
    case Qt::Key_Up:
        return ChoiceKey::up;
    case Qt::Key_Down:
        return ChoiceKey::down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ChoiceKey::enter;
    case Qt::Key_Escape:
        return ChoiceKey::escape;
    default:
        return std::nullopt;
    }
}

} // namespace

ChoiceListModel::ChoiceListModel(QObject* parent)
    : QObject(parent),
      state_(std::make_unique<ChoiceListState>(
          std::vector<ChoiceItem>{}, false,
          ChoiceListState::Actions{.restore = [this] { emit restore(); }, .close = [this] { emit close(); }})) {}

ChoiceListModel::~ChoiceListModel() = default;

void ChoiceListModel::setItems(const QVariantList& items) {
    items_ = items;
    std::vector<ChoiceItem> entries;
    entries.reserve(static_cast<size_t>(items_.size()));
    for (const QVariant& value : items_) {
        const QVariantMap map = value.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        entries.push_back(ChoiceItem{
            .id = id.toStdString(),
            .title = map.value(QStringLiteral("title")).toString().toStdString(),
            .aside = optionalText(map, "aside"),
            .detail = optionalText(map, "detail"),
            .mark = markOf(map),
            .font = fontOf(map),
            .section = optionalText(map, "section"),
            .isChosen = map.value(QStringLiteral("isChosen")).toBool(),
            .isAction = map.value(QStringLiteral("isAction")).toBool(),
            .choose = [this, id] { emit chosen(id); },
        });
    }
    tracking([&] {
        state_->setItems(std::move(entries));
        refilter();
    });
    emit itemsChanged();
}

bool ChoiceListModel::previews() const { return state_->previews(); }

// Set with the list's other inputs, before it is shown.
void ChoiceListModel::setPreviews(bool previews) {
    if (previews == state_->previews()) {
        return;
    }
    state_ = std::make_unique<ChoiceListState>(
        state_->items(), previews,
        ChoiceListState::Actions{.restore = [this] { emit restore(); }, .close = [this] { emit close(); }});
    refilter();
    emit previewsChanged();
}

// Runs a change of the state and tells the view what moved.
template <class Change>
void ChoiceListModel::tracking(Change change) {
    const auto highlighted = state_->highlighted();
    const auto keyed = state_->keyed();
    change();
    if (state_->highlighted() != highlighted) {
        emit highlightedChanged();
    }
    if (state_->keyed() != keyed) {
        emit keyedChanged();
    }
}

// The same entries shown keep their rows (and the view its place); others start afresh.
void ChoiceListModel::refilter() {
    auto shown = state_->filtered();
    const int before = count();
    if (shown == rows_.shown_) {
        if (!shown.empty()) {
            emit rows_.dataChanged(rows_.index(0), rows_.index(count() - 1));
        }
        return;
    }
    rows_.beginResetModel();
    rows_.shown_ = std::move(shown);
    rows_.endResetModel();
    if (count() != before) {
        emit countChanged();
    }
}

QString ChoiceListModel::query() const { return QString::fromStdString(state_->query()); }

void ChoiceListModel::setQuery(const QString& query) {
    if (query == this->query()) {
        return;
    }
    tracking([&] {
        state_->setQuery(query.toStdString());
        refilter();
    });
    emit queryChanged();
}

QString ChoiceListModel::highlighted() const {
    return state_->highlighted() ? QString::fromStdString(*state_->highlighted()) : QString();
}

int ChoiceListModel::highlightedRow() const { return rowOf(highlighted()); }

QString ChoiceListModel::keyed() const {
    return state_->keyed() ? QString::fromStdString(*state_->keyed()) : QString();
}

int ChoiceListModel::keyedRow() const { return rowOf(keyed()); }

bool ChoiceListModel::scrolls() const { return state_->scrolls(); }

QString ChoiceListModel::emptyNote() const { return QString::fromStdString(state_->emptyNote()); }

int ChoiceListModel::rowOf(const QString& id) const {
    if (id.isNull()) {
        return -1;
    }
    const std::string key = id.toStdString();
    for (size_t row = 0; row < rows_.shown_.size(); ++row) {
        if (state_->items()[rows_.shown_[row]].id == key) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void ChoiceListModel::show() {
    tracking([&] { state_->show(); });
}

bool ChoiceListModel::handleKey(int key) {
    const auto which = choiceKey(key);
    if (!which) {
        return false;
    }
    bool handled = false;
    tracking([&] { handled = state_->handle(*which); });
    return handled;
}

void ChoiceListModel::hover(const QString& id) {
    tracking([&] { state_->hover(id.toStdString()); });
}

void ChoiceListModel::click(const QString& id) { state_->click(id.toStdString()); }

void ChoiceListModel::goAway() { state_->goAway(); }

int ChoiceRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant ChoiceRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& items = list_.state().items();
    const size_t row = static_cast<size_t>(index.row());
    const ChoiceItem& item = items[shown_[row]];
    const auto sectionBreakHere = [&] {
        const auto* previous = row == 0 ? nullptr : &items[shown_[row - 1]].section;
        return sectionBreak(previous, item.section);
    };
    switch (role) {
    case ItemIdRole:
        return QString::fromStdString(item.id);
    case TitleRole:
        return QString::fromStdString(item.title);
    case AsideRole:
        return toVariant(item.aside);
    case DetailRole:
        return toVariant(item.detail);
    case MarkKindRole:
        if (!item.mark) {
            return NoMark;
        }
        return std::holds_alternative<ChoiceMark::Symbol>(item.mark->mark) ? SymbolMark : DotMark;
    case SymbolRole:
        if (item.mark) {
            if (const auto* symbol = std::get_if<ChoiceMark::Symbol>(&item.mark->mark)) {
                return QString::fromStdString(symbol->name);
            }
        }
        return QString();
    case DotRole:
        if (item.mark) {
            if (const auto* dot = std::get_if<ChoiceMark::Dot>(&item.mark->mark)) {
                return toColor(dot->color);
            }
        }
        return QColor();
    case TitleFontRole:
        return item.font ? toFont(*item.font) : KitEnvironment::fixedFont(KitEnvironment::FixedFont::medium13);
    case SectionRole:
        return toVariant(item.section);
    case SeparatorRole:
        return sectionBreakHere().separator;
    case HeaderRole:
        return sectionBreakHere().header;
    case IsChosenRole:
        return item.isChosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChoiceRows::roleNames() const {
    return {
        {ItemIdRole, "itemId"},       {TitleRole, "title"},         {AsideRole, "aside"},
        {DetailRole, "detail"},       {MarkKindRole, "markKind"},   {SymbolRole, "symbol"},
        {DotRole, "dot"},             {TitleFontRole, "titleFont"}, {SectionRole, "section"},
        {SeparatorRole, "separator"}, {HeaderRole, "header"},       {IsChosenRole, "isChosen"},
    };
}

} // namespace quillfen::kit
