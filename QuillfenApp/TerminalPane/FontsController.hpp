#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenColors/ColorScheme.hpp"

namespace quillfen::terminalpane {

// The Font tab's view of the shared fonts model: its fields as properties, its
// operations as invokables, the tab's texts worked out in the model folder.
class FontsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the fonts model")
    Q_PROPERTY(QVariantList fontRows READ fontRows NOTIFY modelChanged)
    Q_PROPERTY(bool noTextFonts READ noTextFonts NOTIFY modelChanged)
    Q_PROPERTY(QString chosenFont READ chosenFont NOTIFY modelChanged)
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY modelChanged)
    Q_PROPERTY(QString releaseError READ releaseError NOTIFY modelChanged)
    Q_PROPERTY(QString downloadHeader READ downloadHeader NOTIFY modelChanged)
    Q_PROPERTY(QString busy READ busy NOTIFY modelChanged)
    Q_PROPERTY(QString progress READ progress NOTIFY modelChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY modelChanged)
    Q_PROPERTY(QString error READ error NOTIFY modelChanged)
    Q_PROPERTY(QString everyTerminalTitle READ everyTerminalTitle NOTIFY modelChanged)
    Q_PROPERTY(bool canUseInEveryTerminal READ canUseInEveryTerminal NOTIFY modelChanged)
    // The samples' colours: folder, branch, symbol, text and background as "#rrggbb".
    Q_PROPERTY(QVariantMap sample READ sample NOTIFY sampleChanged)
public:
    explicit FontsController(TerminalFontsModel& model, QObject* parent = nullptr);
    ~FontsController() override;

    // {title, family, selected}: "Each terminal's own" first, then each text font.
    QVariantList fontRows() const;
    bool noTextFonts() const { return model_.textFonts().empty(); }
    QString chosenFont() const;
    bool hasRelease() const { return model_.release().has_value(); }
    QString releaseError() const;
    QString downloadHeader() const;
    QString busy() const;
    QString progress() const;
    QString summary() const;
    QString error() const;
    QString everyTerminalTitle() const;
    bool canUseInEveryTerminal() const { return model_.canUseInEveryTerminal(); }
    QVariantMap sample() const { return sample_; }
    // The samples follow the terminal look's colour scheme.
    void setScheme(const colors::ColorScheme& scheme);

    // {name, title, subtitle, installed, last} of the release's fonts passing the search.
    Q_INVOKABLE QVariantList downloads(const QString& query) const;
    Q_INVOKABLE QString noMatch(const QString& query) const;
    Q_INVOKABLE bool twoColumns(double width) const;
    // An empty family: each terminal's own font.
    Q_INVOKABLE void choose(const QString& family);
    Q_INVOKABLE void install(const QString& name);
    Q_INVOKABLE void retryRelease();
    Q_INVOKABLE void useInEveryTerminal();
    Q_INVOKABLE void refresh();

signals:
    void modelChanged();
    void sampleChanged();

private:
    TerminalFontsModel& model_;
    QVariantMap sample_;
    platform::ChangeSignal<TerminalFontsModel::Field>::Id connection_;
};

} // namespace quillfen::terminalpane
