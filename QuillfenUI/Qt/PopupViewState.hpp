#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "QuillfenUI/PopupModel.hpp"
#include "QuillfenUI/Qt/PopupPalette.hpp"
#include "QuillfenUI/PopupSettings.hpp"

namespace quillfen::ui {

class IconStore;
class PopupViewState;

// The rows of the suggestion list as the views read them.
class SuggestionRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        StyledNameRole,
        DescriptionRole,
        HasDescriptionRole,
        DangerousRole,
        SelectedRole,
        IconKindRole,
        GlyphKindRole,
        GlyphRole,
        IconColorRole,
        BadgeColorRole,
        GlyphSizeRole,
        ImageInsetRole,
        AccessibleLabelRole,
        NameWidthRole,
        DescriptionWidthRole,
        RestingRole,
    };
    explicit SuggestionRows(const PopupViewState& state) : state_(state) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<completion::Suggestion>& all() const { return rows_; }
    // A new list in place of the shown one. The views keep their rows: those whose
    // suggestion changed are told so, and only the difference in count is inserted or
    // removed at the end. Rows a shorter list drops rest past its end, hidden, as many as
    // the popup shows at once: a longer list then wakes their views rather than making
    // new ones, which costs a keystroke several times more.
    void replace(std::vector<completion::Suggestion> next);
    // Every row reads all it shows again: what all of them read changed.
    void rebuild();
    void selectionMoved(int from, int to);

signals:
    // Resting rows woke, `rows` now before the rows still to come: a view that places new
    // rows where its rows were at its last layout lays out the woken ones first.
    void wokeBeforeMore(int rows);

private:
    // What a row shows that takes formatting or measuring: made when a view first reads it
    // after the row's suggestion changed, not each time it is read. A long list's rows
    // out of view are never made.
    struct Shown {
        QString styledName;
        double nameWidth = 0;
        double descriptionWidth = 0;
        bool nameMade = false;
        bool descriptionMade = false;
    };
    const Shown& shownName(size_t row) const;
    const Shown& shownDescription(size_t row) const;
    // The suggestion a row shows, or showed last while it rests.
    const completion::Suggestion& at(size_t row) const;
    size_t restingLimit() const;

    const PopupViewState& state_;
    std::vector<completion::Suggestion> rows_;
    // The resting rows after rows_, in order, with what they showed last.
    std::vector<completion::Suggestion> resting_;
    mutable std::vector<Shown> shown_;
};

// One popup's inputs (suggestions, selection, style, light or dark) turned into what
// its QML views bind to. The views compute nothing the style already knows.
class PopupViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++")
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY contentChanged)
    Q_PROPERTY(int position READ position NOTIFY contentChanged)
    Q_PROPERTY(int selectedIndex READ selectedRow NOTIFY contentChanged)
    Q_PROPERTY(bool resizable READ resizable NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    // Metrics.
    Q_PROPERTY(double width READ width NOTIFY changed)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY changed)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY changed)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY changed)
    Q_PROPERTY(double detailsHeight READ detailsHeight NOTIFY changed)
    Q_PROPERTY(double footerHeight READ footerHeight NOTIFY changed)
    Q_PROPERTY(double nameColumnWidth READ nameColumnWidth NOTIFY columnChanged)
    Q_PROPERTY(double gripSide READ gripSide NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(int maxVisibleRows READ maxVisibleRows NOTIFY changed)
    Q_PROPERTY(bool showDetails READ showDetails NOTIFY changed)
    Q_PROPERTY(bool detailsBeside READ detailsBeside NOTIFY changed)
    Q_PROPERTY(bool showHints READ showHints NOTIFY changed)
    Q_PROPERTY(bool showIcons READ showIcons NOTIFY changed)
    Q_PROPERTY(bool showsDescriptions READ showsDescriptions NOTIFY changed)
    Q_PROPERTY(bool showDescriptionsSetting READ showDescriptionsSetting NOTIFY changed)
    Q_PROPERTY(bool columnAligned READ columnAligned NOTIFY columnChanged)
    // Fonts.
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    // The rows' names and descriptions are drawn in these, which measure them.
    Q_PROPERTY(QFont nameFont READ nameFont NOTIFY changed)
    Q_PROPERTY(QFont descriptionFont READ descriptionFont NOTIFY changed)
    Q_PROPERTY(QString systemFamily READ systemFamily NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    // Colours.
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor matchColor READ matchColor NOTIFY changed)
    Q_PROPERTY(QColor descriptionColor READ descriptionColor NOTIFY changed)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY changed)
    Q_PROPERTY(QColor separatorColor READ separatorColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(QColor dangerColor READ dangerColor NOTIFY changed)
    Q_PROPERTY(QString backgroundKind READ backgroundKind NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor gradientColor READ gradientColor NOTIFY changed)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY changed)
    // The details pane's suggestion.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY contentChanged)
    Q_PROPERTY(QString detailsTitle READ detailsTitle NOTIFY contentChanged)
    Q_PROPERTY(QColor detailsTitleColor READ detailsTitleColor NOTIFY contentChanged)
    Q_PROPERTY(bool detailsDangerous READ detailsDangerous NOTIFY contentChanged)
    Q_PROPERTY(QString detailsName READ detailsName NOTIFY contentChanged)
    Q_PROPERTY(QString detailsText READ detailsText NOTIFY contentChanged)
    Q_PROPERTY(bool detailsHasDescription READ detailsHasDescription NOTIFY contentChanged)
    Q_PROPERTY(bool detailsMonospaced READ detailsMonospaced NOTIFY contentChanged)

public:
    explicit PopupViewState(QObject* parent = nullptr);

    void setSuggestions(std::vector<completion::Suggestion> suggestions);
    void setSelected(std::int64_t selected);
    void setStyle(PopupStyle style);
    void setSystemPrefersDark(bool dark);
    // Where the popup's imported icon images come from; none draws built-in symbols.
    void setIconStore(IconStore* store);
    // Name widths; the style's font by default.
    void setMeasurer(TextMeasurer measurer);
    // The grip reports here; without a handler there is no grip.
    void setOnResize(std::function<void(const ResizePhase&)> onResize);

    const std::vector<completion::Suggestion>& suggestions() const { return rows_.all(); }
    std::int64_t selected() const { return selected_; }
    const PopupStyle& style() const { return style_; }
    const PopupPalette& palette() const { return palette_; }
    IconStore* iconStore() const { return iconStore_; }

    QObject* rows() { return &rows_; }
    int count() const { return static_cast<int>(suggestions().size()); }
    int position() const { return footerPosition(suggestions(), selected_); }
    int selectedRow() const;
    bool resizable() const { return static_cast<bool>(onResize_); }
    bool dark() const { return palette_.dark; }

    double width() const { return style_.width; }
    double rowHeight() const { return style_.rowHeight(); }
    double listWidth() const { return style_.listWidth(); }
    double iconSize() const { return style_.iconSize(); }
    double detailsHeight() const { return style_.detailsHeight(); }
    double footerHeight() const { return style_.footerHeight(); }
    // 0 when rows have no name column.
    double nameColumnWidth() const { return nameColumn_; }
    double gripSide() const;
    double cornerRadius() const { return style_.cornerRadius; }
    int maxVisibleRows() const { return style_.maxVisibleRows; }
    bool showDetails() const { return style_.showDetails; }
    bool detailsBeside() const { return style_.detailsBeside(); }
    bool showHints() const { return style_.showHints; }
    bool showIcons() const { return style_.showIcons; }
    bool showsDescriptions() const { return style_.showsDescriptions(); }
    bool showDescriptionsSetting() const { return style_.showDescriptions; }
    bool columnAligned() const { return nameColumn_ > 0; }

    QString fontFamily() const { return fontFamily_; }
    QString systemFamily() const { return systemFamily_; }
    double fontSize() const { return style_.fontSize; }
    QFont nameFont() const { return name_.font; }
    QFont descriptionFont() const { return description_.font; }

    QColor textColor() const { return palette_.color(style_.resolvedTextColor()); }
    QColor matchColor() const { return palette_.color(style_.resolvedMatchColor()); }
    QColor descriptionColor() const { return palette_.color(style_.resolvedDescriptionColor()); }
    QColor selectionColor() const { return palette_.color(style_.resolvedSelectionColor()); }
    QColor separatorColor() const { return palette_.color(ColorChoice::of(SystemColor::primaryLabel, 0.1)); }
    QColor borderColor() const;
    QColor dangerColor() const { return palette_.color(SystemColor::red); }
    QString backgroundKind() const { return QString::fromUtf8(rawValue(style_.background).data()); }
    QColor backgroundColor() const;
    QColor gradientColor() const { return palette_.color(style_.gradientColor); }
    double backgroundOpacity() const;

    bool hasSelection() const { return selectedRow() >= 0; }
    QString detailsTitle() const;
    QColor detailsTitleColor() const;
    bool detailsDangerous() const;
    QString detailsName() const;
    QString detailsText() const;
    bool detailsHasDescription() const;
    bool detailsMonospaced() const;

    // The name of a row with its matched characters in the match colour (bold when
    // the style says so), as styled text.
    QString styledName(const completion::Suggestion& suggestion) const { return styledName(nameRuns(suggestion.displayName, suggestion.highlights)); }
    QString styledName(const std::vector<NameRun>& runs) const;
    // How wide a row's name and description are drawn at most, in whole points: the
    // views take these rather than the texts' own sizes, which a row changed in place
    // would have to lay out twice.
    double nameWidth(const completion::Suggestion& suggestion) const { return nameWidth(nameRuns(suggestion.displayName, suggestion.highlights)); }
    double nameWidth(const std::vector<NameRun>& runs) const;
    double descriptionWidth(const completion::Suggestion& suggestion) const;

    // From the grip; nothing without a handler.
    void reportResize(const ResizePhase& phase) const;

signals:
    // The style, the colours or the fonts; every binding of the views reads them.
    void changed();
    // The suggestions or the selection: only what shows them is read again.
    void contentChanged();
    // The names' column: every row reads it, so it is told apart, and only when it moved.
    void columnChanged();
    // The selection moved within the same list: show its row with the least scrolling.
    void selectionMoved(int index);
    // A new list: its selected row goes to the top.
    void listReplaced(int index);
    // Within a new list's change, resting rows woke, `rows` now, before the rows still to
    // come (see SuggestionRows::wokeBeforeMore).
    void rowsWokeBeforeMore(int rows);

private:
    // What the content properties read. A keystroke's new list mostly keeps them;
    // every binding on them would be evaluated again for nothing.
    struct ContentShown {
        int count = 0;
        int position = 0;
        int selectedRow = -1;
        QString detailsTitle;
        QColor detailsTitleColor;
        bool detailsDangerous = false;
        QString detailsName;
        QString detailsText;
        bool detailsHasDescription = false;
        bool detailsMonospaced = false;
        bool operator==(const ContentShown&) const = default;
    };
    ContentShown contentShown() const;
    const completion::Suggestion* selectedSuggestion() const;
    void refresh();
    void measureNames(const std::vector<completion::Suggestion>& suggestions);

    // A font with its measures, which are slow to make.
    struct Measure {
        QFont font;
        QFontMetricsF metrics{font};
    };
    std::int64_t selected_ = 0;
    PopupStyle style_;
    bool systemDark_ = false;
    PopupPalette palette_;
    IconStore* iconStore_ = nullptr;
    TextMeasurer measurer_;
    std::function<void(const ResizePhase&)> onResize_;
    SuggestionRows rows_{*this};
    double nameColumn_ = 0;
    QString fontFamily_;
    QString systemFamily_;
    Measure name_;
    Measure boldName_;
    Measure description_;
    // The names' widths for the column, as measured since the fonts last changed: a
    // keystroke mostly shows the names of the one before.
    std::unordered_map<std::string, double> columnWidths_;
    // The drawn widths of name runs, regular and bold, since the fonts last changed.
    mutable std::unordered_map<std::string, double> runWidths_[2];
};

} // namespace quillfen::ui
