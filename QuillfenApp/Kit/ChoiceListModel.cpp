/*
 * Puts a ChoiceListState behind Qt properties, signals and a row model, so that a view can show,
 * filter and steer a list of choices. New items, queries, keys and hovering run inside tracking,
 * which compares the highlighted and keyed entries before and after and signals the differences.
 * refilter copies the filter's result into rows_.shown_ as indexes into the state's items, and
 * ChoiceRows::data follows them back to the entries. The indexes are therefore valid only for the
 * item list they were made from.
 */
#include "QuillfenApp/Kit/ChoiceListModel.hpp"

#include <algorithm>

#include <QFont>

#include "QuillfenApp/Kit/ChoiceVariants.hpp"
#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/ChoiceFooter.hpp"
#include "QuillfenApp/KitModel/ChoiceList.hpp"

namespace quillfen::kit {

namespace {

// A missing text becomes an invalid QVariant, which QML sees as undefined; an empty text stays a
// string, so the view can tell the two apart.
QVariant toVariant(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// Return on the main keys and Enter on the keypad count as one key. Other keys give none, and
// handleKey then reports them as not handled.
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
        ChoiceItem entry = choiceItemFrom(value.toMap());
        // The id is copied into the callback, because the entry itself is moved into the list on
        // the next line.
        entry.choose = [this, id = QString::fromStdString(entry.id)] { emit chosen(id); };
        entries.push_back(std::move(entry));
    }
    // refilter has to follow at once, because the shown rows still index the list just replaced:
    // going from 10 entries to 3, an old index 9 would point past the end. Both steps share one
    // tracking call, so the highlight signals go out after the rows have been renewed.
    tracking([&] {
        state_->setItems(std::move(entries));
        refilter();
    });
    emit itemsChanged();
}

bool ChoiceListModel::previews() const { return state_->previews(); }

void ChoiceListModel::setPreviews(bool previews) {
    if (previews == state_->previews()) {
        return;
    }
    state_->setPreviews(previews);
    emit previewsChanged();
}

// Runs a change of the state and tells the view what moved.
template <class Change>
void ChoiceListModel::tracking(Change change) {
    // Copies, not references, since the change may replace the strings they are compared with.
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

// Rows are places, not entries: a new filter changes what the first places show and
// adds or drops places at the end, so the view keeps the rows it has made and only
// refreshes them, instead of making every visible row again on each key.
void ChoiceListModel::refilter() {
    auto shown = state_->filtered();
    const int before = count();
    const int after = static_cast<int>(shown.size());
    // Qt needs the begin call before the rows change and the end call after, with the first and
    // last row inclusive. Going from 5 rows to 3 removes rows 3 to 4; going from 3 to 5 inserts
    // rows 3 to 4.
    if (after < before) {
        rows_.beginRemoveRows({}, after, before - 1);
        rows_.shown_ = std::move(shown);
        rows_.endRemoveRows();
    } else if (after > before) {
        rows_.beginInsertRows({}, before, after - 1);
        rows_.shown_ = std::move(shown);
        rows_.endInsertRows();
    } else {
        rows_.shown_ = std::move(shown);
    }
    // Only the places present both before and after need a refresh: rows 0 to 2 when 5 become 3.
    // With none kept there is no valid last index, so nothing is sent.
    if (const int kept = std::min(before, after); kept > 0) {
        emit rows_.dataChanged(rows_.index(0), rows_.index(kept - 1));
    }
    if (after != before) {
        emit countChanged();
    }
}

QString ChoiceListModel::query() const { return QString::fromStdString(state_->query()); }

void ChoiceListModel::setQuery(const QString& query) {
    if (query == this->query()) {
        return;
    }
    // The rows are renewed before tracking sends its signals, so a view that asks for
    // highlightedRow in response gets a place in the new filter.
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

// Gives the place among the shown rows, not the position in the full list: if the rows show items
// 4 and 7, the id of item 7 gives row 1. An entry that the filter hides gives -1.
int ChoiceListModel::rowOf(const QString& id) const {
    // Null stands for no entry, as highlighted and keyed return it; an empty id that is not null
    // is still looked up.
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

// False means either that the key has no meaning here or that the state declined it.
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

namespace {
// Keys, caption and least width of each hint in turn.
std::array<KeyHintWidths, 3> hintWidths(const QList<qreal>& hints) {
    std::array<KeyHintWidths, 3> widths{};
    // The list is flat, three numbers to a hint, and an incomplete group is ignored: 7 numbers
    // fill two hints, because the third would need index 8. Hints without numbers keep zero
    // widths.
    for (qsizetype i = 0; i < 3 && 3 * i + 2 < hints.size(); ++i) {
        widths[i] = {.keys = hints[3 * i], .caption = hints[3 * i + 1], .least = hints[3 * i + 2]};
    }
    return widths;
}
} // namespace

// The result is flat as well, with two numbers to a hint: place n has its x at 2n and its caption
// value at 2n + 1.
QList<qreal> ChoiceListModel::footerLayout(qreal width, const QList<qreal>& hints) const {
    QList<qreal> places;
    for (const KeyHintPlace& place : choiceFooterLayout(width, hintWidths(hints))) {
        places << place.x << place.caption;
    }
    return places;
}

qreal ChoiceListModel::footerWidth(const QList<qreal>& hints) const { return choiceFooterWidth(hintWidths(hints)); }

int ChoiceRows::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant ChoiceRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto& items = list_.state().items();
    const size_t row = static_cast<size_t>(index.row());
    // Two steps: the row picks an index from shown_, and that index picks the entry.
    const ChoiceItem& item = items[shown_[row]];
    const auto sectionBreakHere = [&] {
        // Compared with the row shown above, not with the neighbour in the full list, so a header
        // moves to the first entry of its section that passes the filter. Row 0 has nothing above
        // it and passes null.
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
        return markKind(item.mark);
    case SymbolRole:
        return markSymbol(item.mark);
    case DotRole:
        return markDot(item.mark);
    case TitleFontRole:
        return titleFont(item.font);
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

// These names are how a QML delegate reaches the roles, so renaming one here breaks the delegates
// that use it.
QHash<int, QByteArray> ChoiceRows::roleNames() const {
    return {
        {ItemIdRole, "itemId"},       {TitleRole, "title"},         {AsideRole, "aside"},
        {DetailRole, "detail"},       {MarkKindRole, "markKind"},   {SymbolRole, "symbol"},
        {DotRole, "dot"},             {TitleFontRole, "titleFont"}, {SectionRole, "section"},
        {SeparatorRole, "separator"}, {HeaderRole, "header"},       {IsChosenRole, "isChosen"},
    };
}

} // namespace quillfen::kit
