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

void TerminalPaneController::shown() {
    if (model_) {
        model_->refresh();
    }
}

} // namespace quillfen::terminalpane
