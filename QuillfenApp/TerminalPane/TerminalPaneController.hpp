#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "QuillfenApp/TerminalPane/ColorsController.hpp"
#include "QuillfenApp/TerminalPane/FontsController.hpp"
#include "QuillfenApp/TerminalPane/IntegrationController.hpp"
#include "QuillfenApp/TerminalPane/LookController.hpp"
#include "QuillfenApp/TerminalPaneModel/AppsTable.hpp"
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
    // The app's integration settings; none: the Apps tab shows only the supported terminals.
    Q_PROPERTY(quillfen::terminalpane::IntegrationController* integration READ integration CONSTANT)
    // The shared terminal look; none: the look tabs stay empty.
    Q_PROPERTY(quillfen::terminalpane::LookController* look READ look CONSTANT)
    // The app's short-name card and the view that shows it; none: the Apps tab has no
    // place for it.
    Q_PROPERTY(QObject* shortNameCard READ shortNameCard NOTIFY shortNameCardChanged)
    Q_PROPERTY(QUrl shortNameView READ shortNameView NOTIFY shortNameCardChanged)
    // The Zed input-method row is shown.
    Q_PROPERTY(bool showsZedRow READ showsZedRow NOTIFY zedRowChanged)
    // The apps that row is for: "Zed", "Konsole and Zed".
    Q_PROPERTY(QString inputMethodApps READ inputMethodApps NOTIFY appsChanged)
    // The apps table: each row {id, name, icon, detail, warns, cells}; each cell {kind
    // ("dash", "check", "emptyCircle", "spinner", "toggle"), title, on, enabled, help}.
    Q_PROPERTY(QVariantList appRows READ appRows NOTIFY appsChanged)
    Q_PROPERTY(bool canSetUpIcons READ canSetUpIcons NOTIFY appsChanged)
    // Empty: no note.
    Q_PROPERTY(QString iconsNote READ iconsNote NOTIFY appsChanged)
    Q_PROPERTY(bool showsFontNote READ showsFontNote NOTIFY appsChanged)
    // Each column {label, width}, in order.
    Q_PROPERTY(QVariantList appColumns READ appColumns CONSTANT)
    Q_PROPERTY(quillfen::terminalpane::ColorsController* colors READ colors CONSTANT)
    Q_PROPERTY(bool showsColorsNote READ showsColorsNote NOTIFY appsChanged)
public:
    TerminalPaneController(platform::Defaults defaults, std::shared_ptr<FontsBackend> fonts,
                           app::IntegrationSettings* integration = nullptr, look::TerminalLook* look = nullptr,
                           QObject* parent = nullptr);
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
    IntegrationController* integration() const { return integration_.get(); }
    LookController* look() const { return look_.get(); }
    QObject* shortNameCard() const { return shortNameCard_; }
    QUrl shortNameView() const { return shortNameView_; }
    // The card (owned by the app, outliving this) and the QML file of its view.
    void setShortNameCard(QObject* card, const QUrl& view);
    // The Colors tab and the scheme the live preview shows; none without a look.
    ColorsController* colors() const { return colors_.get(); }
    bool showsZedRow() const;
    QString inputMethodApps() const;
    // How many columns the cards under the apps table take at this width.
    Q_INVOKABLE int cardColumns(double width) const;
    QVariantList appRows() const;
    QVariantList appColumns() const;
    bool canSetUpIcons() const;
    QString iconsNote() const;
    bool showsFontNote() const;
    bool showsColorsNote() const;
    Q_INVOKABLE void setUpIcons();
    Q_INVOKABLE void useIconSwitches();
    // A flip of the switch in the row's cell of this column (0 to 3).
    Q_INVOKABLE void setAppSwitch(int row, int column, bool on);

    // The section came on screen, or the app became active again.
    Q_INVOKABLE void shown();
    // The section came on screen (fonts refreshed) or went away.
    Q_INVOKABLE void setOnScreen(bool onScreen);
    bool onScreen() const { return onScreen_; }
    // The app published its symbols font and icon terminals.
    void iconsPublished();
    // Looks for the installed terminals again.
    Q_INVOKABLE void discover();

    // Work results come back on the Qt main thread; work runs in Qt's thread pool.
    static TerminalFontsModel::Runner qtRunner();

signals:
    void tabChanged();
    void terminalsChanged();
    void zedRowChanged();
    void appsChanged();
    void shortNameCardChanged();

private:
    AppTableInputs tableInputs() const;

    platform::Defaults defaults_;
    std::unique_ptr<TerminalFontsModel> model_;
    std::unique_ptr<FontsController> controller_;
    std::unique_ptr<IntegrationController> integration_;
    std::unique_ptr<LookController> look_;
    QObject* shortNameCard_ = nullptr;
    QUrl shortNameView_;
    std::unique_ptr<ColorsController> colors_;
    bool onScreen_ = false;
    // Where the rows of terminals only the icons feature knows find their icons.
    AppRegistry registry_;
    std::vector<InstalledTerminal> installed_;
    std::vector<CatalogEntry> catalog_;
};

} // namespace quillfen::terminalpane
