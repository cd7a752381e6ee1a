#pragma once
#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillfen::kit {

class ChoiceListState;

class ChoiceListModel;

// The entries passing the search, as rows: each with its mark, font, section header and
// rule.
class ChoiceRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        AsideRole,
        DetailRole,
        MarkKindRole,
        SymbolRole,
        DotRole,
        TitleFontRole,
        SectionRole,
        SeparatorRole,
        HeaderRole,
        IsChosenRole,
    };
    explicit ChoiceRows(const ChoiceListModel& list) : list_(list) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class ChoiceListModel;
    const ChoiceListModel& list_;
    // Positions in the items of the entries shown, in order.
    std::vector<size_t> shown_;
};

// A choice list's state and keyboard rules for its view, over the entries' rows.
// Items are objects with the keys id, title, and optionally aside, detail, symbol (a
// symbol name) or dot (a colour), font, section, isChosen, isAction.
class ChoiceListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(bool previews READ previews WRITE setPreviews NOTIFY previewsChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString highlighted READ highlighted NOTIFY highlightedChanged)
    Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY highlightedChanged)
    Q_PROPERTY(QString keyed READ keyed NOTIFY keyedChanged)
    Q_PROPERTY(int keyedRow READ keyedRow NOTIFY keyedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY itemsChanged)
    Q_PROPERTY(QString emptyNote READ emptyNote NOTIFY queryChanged)
public:
    explicit ChoiceListModel(QObject* parent = nullptr);
    ~ChoiceListModel() override;

    QVariantList items() const { return items_; }
    void setItems(const QVariantList& items);
    bool previews() const;
    void setPreviews(bool previews);
    QObject* rows() { return &rows_; }
    QString query() const;
    void setQuery(const QString& query);
    QString highlighted() const;
    int highlightedRow() const;
    QString keyed() const;
    int keyedRow() const;
    int count() const { return static_cast<int>(rows_.shown_.size()); }
    bool scrolls() const;
    QString emptyNote() const;
    const ChoiceListState& state() const { return *state_; }

    // The list is shown: the highlight goes to the chosen entry, else the first.
    Q_INVOKABLE void show();
    // Up, Down, Return (or Enter) and Escape as Qt::Key; whether it was handled.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void hover(const QString& id);
    Q_INVOKABLE void click(const QString& id);
    // The list went away; in preview mode without a committed choice, restore follows once.
    Q_INVOKABLE void goAway();
    // The footer's three hints over a row of the given width: from each hint's keys,
    // full caption and caption cut to its ellipsis (nine widths), each hint's x and the
    // width its caption gets (six).
    Q_INVOKABLE QList<qreal> footerLayout(qreal width, const QList<qreal>& hints) const;
    // The narrowest footer showing every caption whole, over the same widths.
    Q_INVOKABLE qreal footerWidth(const QList<qreal>& hints) const;

signals:
    void itemsChanged();
    void previewsChanged();
    void queryChanged();
    void countChanged();
    void highlightedChanged();
    void keyedChanged();
    // An entry was chosen (a preview or a commit).
    void chosen(const QString& id);
    void restore();
    void close();

private:
    void refilter();
    int rowOf(const QString& id) const;
    template <class Change>
    void tracking(Change change);

    QVariantList items_;
    std::unique_ptr<ChoiceListState> state_;
    ChoiceRows rows_{*this};
};

} // namespace quillfen::kit
