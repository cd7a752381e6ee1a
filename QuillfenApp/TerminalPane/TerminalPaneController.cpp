#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"

namespace quillfen::terminalpane {

TerminalFontsModel::Runner TerminalPaneController::qtRunner() {
    return {[](std::function<void()> task) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
            },
            [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); }};
}

TerminalPaneController::TerminalPaneController(platform::Defaults defaults, std::shared_ptr<FontsBackend> fonts,
                                               QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
    discover();
    if (fonts) {
        model_ = std::make_unique<TerminalFontsModel>(std::move(fonts), qtRunner());
        controller_ = std::make_unique<FontsController>(*model_);
    }
}

TerminalPaneController::~TerminalPaneController() {
    controller_.reset();
    model_.reset();
}

QString TerminalPaneController::tab() const {
    return QString::fromUtf8(rawValue(storedTerminalTab(defaults_)).data());
}

void TerminalPaneController::setTab(const QString& raw) {
    const auto tab = terminalTabFromRaw(raw.toStdString());
    if (!tab || *tab == storedTerminalTab(defaults_)) {
        return;
    }
    storeTerminalTab(defaults_, *tab);
    emit tabChanged();
}

QVariantList TerminalPaneController::tabs() const {
    QVariantList out;
    for (TerminalTab tab : allTerminalTabs) {
        out.append(QVariantMap{{"value", QString::fromUtf8(rawValue(tab).data())},
                               {"title", QString::fromUtf8(title(tab).data())},
                               {"symbol", QString::fromUtf8(symbol(tab).data())}});
    }
    return out;
}

void TerminalPaneController::discover() {
    const auto registry = AppRegistry::scan(platform::UserPaths::current());
    installed_ = discoverTerminals(registry);
    catalog_ = terminalCatalog(registry);
    emit terminalsChanged();
}

QVariantList TerminalPaneController::catalog() const {
    QVariantList out;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    for (const auto& entry : catalog_) {
        out.append(QVariantMap{{"id", text(entry.id())},
                               {"name", text(entry.app.name)},
                               {"installed", entry.installed},
                               {"initials", text(terminalInitials(entry.app.name))},
                               {"hue", terminalBadgeHue(entry.app.name)},
                               {"icon", text(entry.icon)},
                               {"note", text(entry.app.note.value_or(""))},
                               {"caretNote", text(entry.caretNote().value_or(""))},
                               {"helpText", text(entry.helpText())}});
    }
    return out;
}

QString TerminalPaneController::catalogTitle() const { return QString::fromStdString(terminalpane::catalogTitle(catalog_)); }
QString TerminalPaneController::catalogSummary() const {
    return QString::fromStdString(terminalpane::catalogSummary(catalog_));
}
QString TerminalPaneController::catalogAccessNote() const {
    return QString::fromStdString(terminalpane::catalogAccessNote(catalog_));
}

void TerminalPaneController::shown() {
    if (model_) {
        model_->refresh();
    }
}

} // namespace quillfen::terminalpane
