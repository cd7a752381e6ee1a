/*
 * Turns a popup's suggestions, selection, style and dark flag into what its views bind to, and
 * serves the suggestion list as a Qt model. The setters of PopupViewState store an input, rebuild
 * the palette, fonts and name column where these depend on it, and then emit the signals whose
 * bindings read the result. Each list passes through SuggestionRows::replace(), which reuses
 * existing rows and keeps some dropped ones as hidden resting rows. SuggestionRows holds the
 * suggestions and reads style, palette, selection and text widths back from the PopupViewState
 * that owns it, so that state must be up to date before the model signals a change. Text widths
 * and styled names are cached and dropped when the fonts or the row change.
 */
#include "QuillfenUI/Qt/PopupViewState.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QFontDatabase>
#include <QList>

#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/KindIconLook.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/ResizeHandle.hpp"
#include "platform/Overloaded.hpp"

namespace quillfen::ui {
namespace {

// The length is passed explicitly because a string_view need not end in a null byte.
QString qstr(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Styled text collapses runs of spaces as HTML does; names keep theirs.
QString escaped(const std::string& text) { return qstr(text).toHtmlEscaped().replace(' ', "&nbsp;"); }

// The roles that read what differs between two suggestions shown in the same row: a
// view re-reads only those, and a row whose shown parts are alike is not told at all.
QList<int> changedRoles(const completion::Suggestion& was, const completion::Suggestion& now) {
    using R = SuggestionRows::Role;
    QList<int> roles;
    // These tests must cover whatever data() reads from a suggestion: a field read there but not
    // compared here would leave a reused row showing its old value.
    const bool name = was.displayName != now.displayName;
    const bool look = was.kind != now.kind || was.isDangerous != now.isDangerous;
    // The selected state compares ids, so a new id in the same row can change it even when the
    // selection itself did not move.
    if (was.id != now.id) {
        roles << R::RowIdRole << R::SelectedRole;
    }
    // Highlights count for the width too, because matched runs may be drawn in bold, which has
    // other widths.
    if (name || was.highlights != now.highlights) {
        roles << R::StyledNameRole << R::NameWidthRole;
    }
    if (was.description != now.description) {
        roles << R::DescriptionRole << R::HasDescriptionRole << R::DescriptionWidthRole;
    }
    if (was.isDangerous != now.isDangerous) {
        roles << R::DangerousRole;
    }
    if (was.kind != now.kind) {
        roles << R::IconKindRole << R::GlyphKindRole << R::GlyphRole;
    }
    // Colour, badge, size and inset come from kindIconLook(), which takes both the kind and the
    // danger flag; the glyph itself depends on the kind alone.
    if (look) {
        roles << R::IconColorRole << R::BadgeColorRole << R::GlyphSizeRole << R::ImageInsetRole;
    }
    if (name || was.kind != now.kind || was.description != now.description) {
        roles << R::AccessibleLabelRole;
    }
    return roles;
}

// The kind is "symbol", "text" or "image", and tells how to read the value: a symbol name, the
// text to draw, or an image provider URL.
struct Glyph {
    QString kind;
    QString value;
};

// What a row's icon shows: the override's glyph when it can be drawn, else the kind's
// built-in symbol.
Glyph resolvedGlyph(const KindIcon::Glyph& glyph, IconKind kind, IconStore* store) {
    Glyph builtIn{"symbol", qstr(symbolName(kind))};
    return std::visit(platform::Overloaded{
                          [&](const KindIcon::Symbol& s) {
                              return knownSymbol(s.name) ? Glyph{"symbol", qstr(s.name)} : builtIn;
                          },
                          [&](const KindIcon::Text& t) { return Glyph{"text", qstr(t.text)}; },
                          [&](const KindIcon::Image& i) {
                              // Without a store, or when the store has no such image, the row
                              // falls back to the built-in symbol instead of an image URL that
                              // would load nothing.
                              if (store && store->image(i.fileName)) {
                                  return Glyph{"image", "image://" + iconImageProviderName + "/" + qstr(i.fileName)};
                              }
                              return builtIn;
                          },
                      },
                      glyph);
}

} // namespace

// Resting rows count as model rows, so this can exceed PopupViewState::count(): 3 suggestions with
// 6 resting rows give 9 here and 3 there. A valid parent has no children, as the list is flat.
int SuggestionRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size() + resting_.size());
}

// Row numbers run through rows_ and on into resting_: with 3 real rows, row 4 is resting_[1]. The
// row must be below rowCount(); nothing is checked here.
const completion::Suggestion& SuggestionRows::at(size_t row) const {
    return row < rows_.size() ? rows_[row] : resting_[row - rows_.size()];
}

// As many as the list has views for at once: its rows in view and the one under its
// bottom padding.
size_t SuggestionRows::restingLimit() const { return static_cast<size_t>(std::max(state_.style().maxVisibleRows, 0)) + 1; }

// The views' delegates find a role by these names, so a new role needs an entry here, a case in
// data() and, if it reads the suggestion, a place in changedRoles().
QHash<int, QByteArray> SuggestionRows::roleNames() const {
    return {
        {RowIdRole, "rowId"},
        {StyledNameRole, "styledName"},
        {DescriptionRole, "description"},
        {HasDescriptionRole, "hasDescription"},
        {DangerousRole, "dangerous"},
        {SelectedRole, "selected"},
        {IconKindRole, "iconKind"},
        {GlyphKindRole, "glyphKind"},
        {GlyphRole, "glyph"},
        {IconColorRole, "iconColor"},
        {BadgeColorRole, "badgeColor"},
        {GlyphSizeRole, "glyphSize"},
        {ImageInsetRole, "imageInset"},
        {AccessibleLabelRole, "accessibleLabel"},
        {NameWidthRole, "nameWidth"},
        {DescriptionWidthRole, "descriptionWidth"},
        {RestingRole, "resting"},
    };
}

QVariant SuggestionRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const auto& s = at(static_cast<size_t>(index.row()));
    IconKind kind = iconKind(s.kind);
    switch (role) {
    case RowIdRole: return QVariant::fromValue(static_cast<qint64>(s.id));
    case StyledNameRole: return shownName(static_cast<size_t>(index.row())).styledName;
    case DescriptionRole: return s.description ? qstr(*s.description) : QString();
    case HasDescriptionRole: return s.description.has_value();
    case DangerousRole: return s.isDangerous;
    // Computed from the state on each read, so setSelected() must store the new id before
    // selectionMoved() tells the rows.
    case SelectedRole: return s.id == state_.selected();
    case IconKindRole: return qstr(rawValue(kind));
    case GlyphKindRole:
    case GlyphRole: {
        auto glyph = resolvedGlyph(state_.style().glyph(kind), kind, state_.iconStore());
        return role == GlyphKindRole ? glyph.kind : glyph.value;
    }
    case IconColorRole:
    case BadgeColorRole: {
        auto look = kindIconLook(state_.style(), kind, s.isDangerous);
        QColor color = state_.palette().color(look.color);
        if (role == BadgeColorRole) {
            // The badge's opacity scales the alpha the colour already has: 0.8 with a badge
            // opacity of 0.5 gives 0.4. Without a badge the colour is fully transparent, so the
            // view needs no separate flag.
            color.setAlphaF(look.badge ? static_cast<float>(color.alphaF() * look.badgeOpacity) : 0.0f);
        }
        return color;
    }
    case GlyphSizeRole:
    case ImageInsetRole: {
        auto look = kindIconLook(state_.style(), kind, s.isDangerous);
        if (role == ImageInsetRole) {
            return look.imageInset;
        }
        // A text size of zero or less means none was set apart, and the glyph size is used.
        return look.textSize > 0 ? look.textSize : look.glyphSize;
    }
    case AccessibleLabelRole: {
        QString label = qstr(title(kind)) + ", " + qstr(s.displayName);
        if (s.description) {
            label += ", " + qstr(*s.description);
        }
        return label;
    }
    case NameWidthRole: return shownName(static_cast<size_t>(index.row())).nameWidth;
    case DescriptionWidthRole: return shownDescription(static_cast<size_t>(index.row())).descriptionWidth;
    case RestingRole: return static_cast<size_t>(index.row()) >= rows_.size();
    default: return {};
    }
}

// Fills the row's cache entry on the first read after nameMade was cleared, with styled text and
// width made from the same runs. The entry is indexed by model row, resting rows included, so
// shown_ must be as long as rowCount(). The returned reference lasts only until shown_ is next
// resized or reassigned.
const SuggestionRows::Shown& SuggestionRows::shownName(size_t row) const {
    Shown& shown = shown_[row];
    if (!shown.nameMade) {
        const auto& s = at(row);
        const auto runs = nameRuns(s.displayName, s.highlights);
        shown.styledName = state_.styledName(runs);
        shown.nameWidth = state_.nameWidth(runs);
        shown.nameMade = true;
    }
    return shown;
}

// Kept apart from the name's half, so that a row whose highlights alone changed does not measure
// its description again.
const SuggestionRows::Shown& SuggestionRows::shownDescription(size_t row) const {
    Shown& shown = shown_[row];
    if (!shown.descriptionMade) {
        shown.descriptionWidth = state_.descriptionWidth(at(row));
        shown.descriptionMade = true;
    }
    return shown;
}

void SuggestionRows::rebuild() {
    // Every row reads everything again, in the views it has, resting ones too: a reset
    // would make them afresh, and with them whatever a host opened on one of their parts.
    shown_.assign(rows_.size() + resting_.size(), Shown{});
    // With no rows there is no last index to name. The notice lists no roles, which in Qt means
    // that all of them may have changed.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

// Trims surplus rows, updates the shared ones in place, then either lets the tail rest or wakes
// resting rows and inserts what is still missing. With 8 visible rows the limit is 9: going from
// 12 suggestions to 3 removes rows 9 to 11, updates 0 to 2 and rests 3 to 8. Going on to 12
// updates 0 to 2, wakes 3 to 8 and inserts 9 to 11. A row keeps its number while it rests or
// wakes, so its shown_ entry stays its own.
void SuggestionRows::replace(std::vector<completion::Suggestion> next) {
    // The rows past what the views keep go: those of the old list past the new one, past as
    // many as rest.
    const size_t viewed = rows_.size() + resting_.size();
    // Never less than the new list needs, and otherwise no more than the limit: 12 viewed rows, 3
    // new ones and a limit of 9 keep 9. When the new list is longer than what is viewed, keep
    // exceeds viewed and nothing is removed.
    const size_t keep = std::max(next.size(), std::min(viewed, restingLimit()));
    if (keep < viewed) {
        beginRemoveRows({}, static_cast<int>(keep), static_cast<int>(viewed) - 1);
        // Resting rows come last, so they go first; when the cut reaches into the real rows, none
        // of them is left.
        if (keep <= rows_.size()) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(keep), rows_.end());
            resting_.clear();
        } else {
            resting_.resize(keep - rows_.size());
        }
        shown_.resize(keep);
        endRemoveRows();
    }
    // Rows below this have both an old and a new suggestion. It is taken after the trimming, which
    // may have shortened rows_.
    const size_t kept = std::min(rows_.size(), next.size());
    // The row takes its new suggestion, and what it shows is made again only where that changed.
    const auto take = [&](size_t row, completion::Suggestion& into, QList<int> roles) {
        // This moves the new suggestion out of next, so the roles must be worked out before the
        // call. It happens even when no role changed, which keeps rows_ equal to the list that was
        // given.
        into = std::move(next[row]);
        if (roles.contains(StyledNameRole)) {
            shown_[row].nameMade = false;
        }
        if (roles.contains(DescriptionWidthRole)) {
            shown_[row].descriptionMade = false;
        }
        return roles;
    };
    // One notice for each run of rows whose shown parts changed, naming the roles that
    // read them: a row re-reads and lays out only those.
    for (size_t row = 0; row < kept;) {
        QList<int> roles = take(row, rows_[row], changedRoles(rows_[row], next[row]));
        if (roles.isEmpty()) {
            ++row;
            continue;
        }
        const size_t first = row;
        for (++row; row < kept; ++row) {
            QList<int> more = changedRoles(rows_[row], next[row]);
            if (more.isEmpty()) {
                // The unchanged row has not taken its suggestion yet; the outer loop visits it
                // again and does so there. If rows 1, 2 and 4 changed, the notices are for 1 to 2
                // and for 4.
                break;
            }
            for (int role : take(row, rows_[row], std::move(more))) {
                if (!roles.contains(role)) {
                    roles << role;
                }
            }
        }
        // The roles are the union over the run, so a row may be told of a role that changed only
        // in its neighbour.
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(row) - 1), roles);
    }
    if (next.size() < rows_.size()) {
        // Past the new list's end: the rows rest, still showing what they showed.
        const size_t real = rows_.size();
        // They go in front of the rows already resting, because they come before them in the
        // model; any other order would pair rows with the wrong shown_ entries.
        resting_.insert(resting_.begin(), std::make_move_iterator(rows_.begin() + static_cast<std::ptrdiff_t>(next.size())),
                        std::make_move_iterator(rows_.end()));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(next.size()), rows_.end());
        // The old count is needed here, as rows_ has already shrunk. Rows that were resting before
        // are not told again.
        emit dataChanged(index(static_cast<int>(next.size())), index(static_cast<int>(real) - 1), {RestingRole});
        return;
    }
    // Resting rows wake for the new rows first. They were not told of selection moves.
    const size_t woken = std::min(next.size() - rows_.size(), resting_.size());
    if (woken > 0) {
        const size_t first = rows_.size();
        // These two are sent whatever the comparison finds: the row stops resting even if it wakes
        // with the very suggestion it showed last.
        QList<int> roles{RestingRole, SelectedRole};
        for (size_t i = 0; i < woken; ++i) {
            // The comparison is with what the row last showed, so a cached name or width that
            // still fits is kept.
            for (int role : take(first + i, resting_[i], changedRoles(resting_[i], next[first + i]))) {
                if (!roles.contains(role)) {
                    roles << role;
                }
            }
        }
        // The woken suggestions move from the front of resting_ to the end of rows_, which leaves
        // the row count and every row number as they were, so no insertion is announced.
        rows_.insert(rows_.end(), std::make_move_iterator(resting_.begin()),
                     std::make_move_iterator(resting_.begin() + static_cast<std::ptrdiff_t>(woken)));
        resting_.erase(resting_.begin(), resting_.begin() + static_cast<std::ptrdiff_t>(woken));
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(first + woken) - 1), roles);
    }
    if (next.size() > rows_.size()) {
        if (woken > 0) {
            // Must come before beginInsertRows(), while the model still holds just the updated and
            // woken rows.
            emit wokeBeforeMore(static_cast<int>(rows_.size()));
        }
        const size_t first = rows_.size();
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(next.size()) - 1);
        rows_.insert(rows_.end(), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(first)),
                     std::make_move_iterator(next.end()));
        // More rows are needed only once all resting ones have woken, so resting_ is empty here
        // and rows_ alone gives the length.
        shown_.resize(rows_.size());
        endInsertRows();
    }
}

// Either row may be -1, when the selected id is not in the list; that end of the move is skipped.
void SuggestionRows::selectionMoved(int from, int to) {
    for (int row : {from, to}) {
        if (row >= 0 && row < rowCount()) {
            emit dataChanged(index(row), index(row), {SelectedRole});
        }
    }
}

PopupViewState::PopupViewState(QObject* parent) : QObject(parent), palette_(PopupPalette::current(false)) {
    // Passes the model's signal on as this object's own, so a view can listen to one object.
    connect(&rows_, &SuggestionRows::wokeBeforeMore, this, &PopupViewState::rowsWokeBeforeMore);
    refresh();
}

void PopupViewState::setSuggestions(std::vector<completion::Suggestion> suggestions) {
    // An equal list sends no signal at all, listReplaced() included, so the view's scrolling is
    // left alone.
    if (suggestions == rows_.all()) {
        return;
    }
    // The column first: the rows changed in place read it.
    const double column = nameColumn_;
    // A copy of the old values, which has to be taken before the rows are replaced; afterwards the
    // same getters read the new list.
    const ContentShown shown = contentShown();
    measureNames(suggestions);
    rows_.replace(std::move(suggestions));
    if (nameColumn_ != column) {
        emit columnChanged();
    }
    if (contentShown() != shown) {
        emit contentChanged();
    }
    // Sent last, when the index refers to the new rows. It is -1 if the current selection is not
    // among them.
    emit listReplaced(selectedRow());
}

void PopupViewState::setSelected(std::int64_t selected) {
    if (selected == selected_) {
        return;
    }
    // Looked up before selected_ changes, since selectedRow() reads it.
    int from = selectedRow();
    selected_ = selected;
    rows_.selectionMoved(from, selectedRow());
    emit contentChanged();
    emit selectionMoved(selectedRow());
}

void PopupViewState::setStyle(PopupStyle style) {
    if (style == style_) {
        return;
    }
    style_ = std::move(style);
    // Refreshing comes before the signals because a view may read fonts, colours and widths while
    // it is being told. If maxVisibleRows shrank, surplus resting rows stay until the next
    // replace().
    refresh();
    rows_.rebuild();
    emit changed();
    emit columnChanged();
    emit contentChanged();
}

void PopupViewState::setSystemPrefersDark(bool dark) {
    if (dark == systemDark_) {
        return;
    }
    systemDark_ = dark;
    refresh();
    rows_.rebuild();
    emit changed();
    emit columnChanged();
    emit contentChanged();
}

// The pointer is kept without ownership and used each time a row's glyph is read, so the store
// must stay valid until it is replaced or set to null. Setting the same store again still makes
// the rows read their glyphs anew.
void PopupViewState::setIconStore(IconStore* store) {
    iconStore_ = store;
    rows_.rebuild();
}

// The measurer affects the name column alone. The rows' own widths always come from the font
// metrics, so their cached parts are not rebuilt.
void PopupViewState::setMeasurer(TextMeasurer measurer) {
    measurer_ = std::move(measurer);
    columnWidths_.clear();
    refresh();
    emit changed();
    emit columnChanged();
    emit contentChanged();
}

void PopupViewState::setOnResize(std::function<void(const ResizePhase&)> onResize) {
    // An empty function takes the handler away again; changed() then makes the views re-read
    // resizable.
    onResize_ = std::move(onResize);
    emit changed();
}

// Derives the palette, fonts and name column from the style and the dark flag, without emitting
// anything: that is left to the caller.
void PopupViewState::refresh() {
    palette_ = PopupPalette::current(drawsDark(style_.theme, systemDark_));
    fontFamily_ = popupFont(style_, false).family();
    systemFamily_ = systemFont(style_.fontSize).family();
    name_ = Measure{popupFont(style_, false)};
    boldName_ = Measure{popupFont(style_, true)};
    description_ = Measure{systemFont(style_.fontSize - 1)};
    // These caches are keyed by text alone, so widths from the previous fonts would otherwise be
    // taken for current ones.
    columnWidths_.clear();
    runWidths_[0].clear();
    runWidths_[1].clear();
    // Comes last because it uses the fonts set above.
    measureNames(suggestions());
}

void PopupViewState::measureNames(const std::vector<completion::Suggestion>& suggestions) {
    // Zero stands for no column, which is what columnAligned() tests, and it stays so unless
    // descriptions are shown in column alignment.
    nameColumn_ = 0;
    if (style_.showsDescriptions() && style_.descriptionAlignment == PopupStyle::DescriptionAlignment::column) {
        std::vector<std::string> names;
        names.reserve(suggestions.size());
        for (const auto& s : suggestions) {
            names.push_back(s.displayName);
        }
        // In the fonts the rows draw names in, unless a measurer was given.
        const auto measure = [this](std::string_view name, bool bold) {
            if (measurer_) {
                return measurer_(name, bold);
            }
            return (bold ? boldName_ : name_).metrics.horizontalAdvance(qstr(name));
        };
        // The bold flag is the style's, the same for every name until the style changes.
        const auto remembered = [&](std::string_view name, bool bold) {
            // The name is looked up and reserved in one step, and measured only if it was not
            // there yet.
            auto [at, added] = columnWidths_.try_emplace(std::string(name), 0.0);
            if (added) {
                at->second = measure(name, bold);
            }
            return at->second;
        };
        // Bounded: a long session sees many names.
        if (columnWidths_.size() > 4096) {
            // Checked once per list, before measuring, so a single long list can take the cache
            // past the bound until the next call.
            columnWidths_.clear();
        }
        nameColumn_ = style_.nameColumnWidth(names, remembered);
    }
}

int PopupViewState::selectedRow() const {
    auto index = selectedIndex(suggestions(), selected_);
    return index ? static_cast<int>(*index) : -1;
}

// The ui:: is needed: inside the class the plain name finds this member, which takes no argument.
double PopupViewState::gripSide() const { return ui::gripSide(style_); }

QColor PopupViewState::borderColor() const {
    if (style_.background == PopupStyle::Background::gradient) {
        return QColor::fromRgbF(1, 1, 1, 0.18f);
    }
    return palette_.color(ColorChoice::of(SystemColor::primaryLabel, 0.13));
}

QColor PopupViewState::backgroundColor() const {
    return style_.background == PopupStyle::Background::vibrant ? palette_.vibrantFill()
                                                                : palette_.color(style_.backgroundColor);
}

double PopupViewState::backgroundOpacity() const {
    // The vibrant fill is drawn as it is, and the style's own opacity applies to the other
    // backgrounds only.
    return style_.background == PopupStyle::Background::vibrant ? 1.0 : style_.backgroundOpacity;
}

PopupViewState::ContentShown PopupViewState::contentShown() const {
    // The values must follow the field order of ContentShown. A property that is notified by
    // contentChanged() and reads the list or selection has to be covered here, or setSuggestions()
    // may miss its change; hasSelection is covered by the selected row.
    return {count(),
            position(),
            selectedRow(),
            detailsTitle(),
            detailsTitleColor(),
            detailsDangerous(),
            detailsName(),
            detailsText(),
            detailsHasDescription(),
            detailsMonospaced()};
}

// Null when the selected id is not in the list. The pointer leads into the model's own storage, so
// it must not be kept across a change of the list.
const completion::Suggestion* PopupViewState::selectedSuggestion() const {
    int row = selectedRow();
    return row < 0 ? nullptr : &suggestions()[static_cast<size_t>(row)];
}

QString PopupViewState::detailsTitle() const {
    const auto* s = selectedSuggestion();
    return s ? qstr(title(iconKind(s->kind))).toUpper() : QString();
}

QColor PopupViewState::detailsTitleColor() const {
    const auto* s = selectedSuggestion();
    return s ? palette_.color(style_.iconColor(iconKind(s->kind))) : QColor();
}

bool PopupViewState::detailsDangerous() const {
    const auto* s = selectedSuggestion();
    return s && s->isDangerous;
}

QString PopupViewState::detailsName() const {
    const auto* s = selectedSuggestion();
    return s ? qstr(s->displayName) : QString();
}

QString PopupViewState::detailsText() const {
    const auto* s = selectedSuggestion();
    if (!s) {
        return {};
    }
    // The placeholder marks a selection without a description, while no selection gives an empty
    // string. Views can tell the placeholder from real text with detailsHasDescription().
    return s->description ? qstr(*s->description) : QStringLiteral("No description");
}

bool PopupViewState::detailsHasDescription() const {
    const auto* s = selectedSuggestion();
    return s && s->description;
}

bool PopupViewState::detailsMonospaced() const {
    const auto* s = selectedSuggestion();
    return s && s->kind == completion::SuggestionKind::script;
}

QString PopupViewState::styledName(const std::vector<NameRun>& runs) const {
    // HexArgb keeps the match colour's alpha, which the default name format would drop.
    QString open = "<font color=\"" + matchColor().name(QColor::HexArgb) + "\">";
    QString close = "</font>";
    if (style_.boldMatches) {
        open += "<b>";
        // The bold tag was opened last, so it has to be closed first.
        close = "</b>" + close;
    }
    QString out;
    for (const auto& run : runs) {
        // Escaping is done run by run, so characters in a name cannot end or open the tags added
        // around it.
        out += run.matched ? open + escaped(run.text) + close : escaped(run.text);
    }
    return out;
}

double PopupViewState::nameWidth(const std::vector<NameRun>& runs) const {
    double width = 0;
    for (const auto& run : runs) {
        const bool bold = run.matched && style_.boldMatches;
        // Regular and bold widths are kept apart, because the same text can occur as a matched and
        // as an unmatched run.
        auto& widths = runWidths_[bold ? 1 : 0];
        // Bounded: a long session sees many names.
        if (widths.size() > 4096) {
            // Clearing must come before the lookup below, as it would invalidate the iterator that
            // the width is read through.
            widths.clear();
        }
        auto [at, added] = widths.try_emplace(run.text, 0.0);
        if (added) {
            // Spaces as the styled text has them.
            at->second = (bold ? boldName_ : name_).metrics.horizontalAdvance(qstr(run.text).replace(' ', QChar::Nbsp));
        }
        width += at->second;
    }
    // Rounded up once for the whole name: runs of 40.2 and 13.5 give 54, where rounding each would
    // give 55.
    return std::ceil(width);
}

double PopupViewState::descriptionWidth(const completion::Suggestion& suggestion) const {
    // Not cached here, unlike the name runs; each row remembers its result through
    // shownDescription().
    return suggestion.description ? std::ceil(description_.metrics.horizontalAdvance(qstr(*suggestion.description))) : 0;
}

void PopupViewState::reportResize(const ResizePhase& phase) const {
    if (onResize_) {
        onResize_(phase);
    }
}

} // namespace quillfen::ui
