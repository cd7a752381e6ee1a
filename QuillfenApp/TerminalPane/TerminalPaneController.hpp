#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "QuillfenApp/TerminalPane/FontsController.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalCatalogue.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::terminalpane {

// The Terminal section's state for its views: the stored tab and the fonts model,
// which it owns and refreshes when the section comes on screen.
class TerminalPaneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(quillfen::terminalpane::FontsController* fonts READ fonts CONSTANT)
    // The supported terminals, each {id, name, installed, initials, hue, icon, note,
    // caretNote, helpText}, with the fold's texts.
    Q_PROPERTY(QVariantList catalog READ catalog NOTIFY terminalsChanged)
    Q_PROPERTY(QString catalogTitle READ catalogTitle NOTIFY terminalsChanged)
    Q_PROPERTY(QString catalogSummary READ catalogSummary NOTIFY terminalsChanged)
    Q_PROPERTY(QString catalogAccessNote READ catalogAccessNote NOTIFY terminalsChanged)
    Q_PROPERTY(int installedCount READ installedCount NOTIFY terminalsChanged)
public:
    TerminalPaneController(platform::Defaults defaults, std::shared_ptr<FontsBackend> fonts, QObject* parent = nullptr);
    ~TerminalPaneController() override;

    QString tab() const;
    void setTab(const QString& raw);
    QVariantList tabs() const;
    FontsController* fonts() const { return controller_.get(); }

    QVariantList catalog() const;
    QString catalogTitle() const;
    QString catalogSummary() const;
    QString catalogAccessNote() const;
    int installedCount() const { return static_cast<int>(installed_.size()); }

    // The section came on screen, or the app became active again.
    Q_INVOKABLE void shown();
    // Looks for the installed terminals again.
    Q_INVOKABLE void discover();

    // Work results come back on the Qt main thread; work runs in Qt's thread pool.
    static TerminalFontsModel::Runner qtRunner();

signals:
    void tabChanged();
    void terminalsChanged();

private:
    platform::Defaults defaults_;
    std::unique_ptr<TerminalFontsModel> model_;
    std::unique_ptr<FontsController> controller_;
    std::vector<InstalledTerminal> installed_;
    std::vector<CatalogEntry> catalog_;
};

} // namespace quillfen::terminalpane
