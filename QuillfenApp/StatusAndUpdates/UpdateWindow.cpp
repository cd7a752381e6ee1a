/*
 * Shows the result of a user's update check and carries the user's answer back to the updater. An
 * outcome becomes an UpdatePrompt, whose stage alone decides the title, message, notes and
 * buttons; UpdateWindowModel exposes these to QML and passes clicks to UpdateWindow::answered().
 * Choosing install moves the prompt to installing and, when the updater reports back, to installed
 * or installFailed. The QML engine and window are made at the first showing and then reused.
 * Callbacks held by the updater carry a weak pointer to lifetime_, so they do nothing once the
 * window object is gone.
 */
#include "QuillfenApp/StatusAndUpdates/UpdateWindow.hpp"

#include "QuillfenApp/StatusAndUpdates/AppWindow.hpp"
#include "QuillfenApp/Kit/KitEnvironment.hpp"

#include <QQmlEngine>
#include <QQuickWindow>


namespace quillfen::app {

using Stage = UpdatePrompt::Stage;
using Answer = UpdatePrompt::Answer;

// An error wins over an update. With neither, the prompt keeps its default stage, upToDate.
UpdatePrompt UpdatePrompt::of(const Updater::Outcome& outcome, std::string appVersion) {
    UpdatePrompt prompt{.appVersion = std::move(appVersion)};
    if (outcome.error) {
        prompt.stage = Stage::checkFailed;
        prompt.error = *outcome.error;
    } else if (outcome.update) {
        prompt.stage = Stage::available;
        prompt.update = outcome.update;
    }
    return prompt;
}

// The version is empty when the prompt carries no update; only the stages reached from an
// available update put it in their text.
std::string UpdatePrompt::title() const {
    const std::string version = update ? update->displayVersion : std::string();
    switch (stage) {
    case Stage::available:
        return "Quillfen " + version + " is available";
    case Stage::upToDate:
        return "Quillfen is up to date";
    case Stage::checkFailed:
        return "Quillfen could not check for updates";
    case Stage::installing:
        return "Installing Quillfen " + version + "…";
    case Stage::installed:
        return "Quillfen " + version + " is installed";
    case Stage::installFailed:
        return "Quillfen could not install the update";
    }
    return {};
}

std::string UpdatePrompt::message() const {
    switch (stage) {
    case Stage::available:
        return "You have " + appVersion + ". Install the new version now?";
    case Stage::upToDate:
        return "Quillfen " + appVersion + " is the newest version.";
    case Stage::installing:
        return "Downloading the update and checking its signature.";
    case Stage::installed:
        // The running copy stays the old one until it starts again.
        return "It starts the next time Quillfen opens: quit Quillfen and open it again to use it now.";
    case Stage::checkFailed:
    case Stage::installFailed:
        // Holds the sentence from the failed check, or the one the install handed to its callback
        // in answered().
        return error;
    }
    return {};
}

std::string UpdatePrompt::notes() const { return stage == Stage::available && update ? update->notes : std::string(); }

std::vector<UpdatePrompt::Button> UpdatePrompt::buttons() const {
    switch (stage) {
    case Stage::available:
        return {{Answer::skip, "Skip This Version"}, {Answer::later, "Remind Me Later"}, {Answer::install, "Install Update", true}};
    case Stage::installing:
        // With no buttons to match, UpdateWindowModel::answer() ignores every number during an
        // install.
        return {};
    case Stage::upToDate:
    case Stage::checkFailed:
    case Stage::installed:
    case Stage::installFailed:
        break;
    }
    return {{Answer::ok, "OK", true}};
}

UpdateWindowModel::UpdateWindowModel(std::function<void(UpdatePrompt::Answer)> answered, QObject* parent)
    : QObject(parent), answered_(std::move(answered)) {}

// The single changed signal is the NOTIFY of title, message, notes, working and buttons, so QML
// reads them all again and never mixes two stages for long.
void UpdateWindowModel::setPrompt(UpdatePrompt prompt) {
    prompt_ = std::move(prompt);
    Q_EMIT changed();
}

QString UpdateWindowModel::title() const { return QString::fromStdString(prompt_.title()); }
QString UpdateWindowModel::message() const { return QString::fromStdString(prompt_.message()); }
QString UpdateWindowModel::notes() const { return QString::fromStdString(prompt_.notes()); }

QVariantList UpdateWindowModel::buttons() const {
    QVariantList list;
    for (const auto& button : prompt_.buttons()) {
        // The answer crosses into QML as its enum number, install 0 to ok 3, and comes back
        // through answer(int). Reordering the enum changes those numbers for both directions.
        list.append(QVariantMap{{QStringLiteral("answer"), static_cast<int>(button.answer)},
                                {QStringLiteral("title"), QString::fromStdString(button.title)},
                                {QStringLiteral("prominent"), button.prominent}});
    }
    return list;
}

void UpdateWindowModel::answer(int answer) {
    // Only an answer the stage offers counts: a late click on a button being replaced
    // must not act on the next stage.
    for (const auto& button : prompt_.buttons()) {
        // The loop runs over a list built for this call, so the callback may replace the prompt
        // while it is being walked.
        if (static_cast<int>(button.answer) == answer && answered_) {
            answered_(button.answer);
            return;
        }
    }
}

void UpdateWindowModel::dismiss() {
    if (prompt_.stage == Stage::installing) {
        return; // the install goes on; its end shows the window again
    }
    if (answered_) {
        // Closing an available update counts as later, not skip, so the version is not recorded as
        // skipped and can be offered again.
        answered_(prompt_.stage == Stage::available ? Answer::later : Answer::ok);
    }
}

UpdateWindow::UpdateWindow(Updater& updater, std::string appVersion, std::function<void(QQuickWindow&)> shown)
    : updater_(updater), appVersion_(std::move(appVersion)), onShown_(std::move(shown)),
      model_(std::make_unique<UpdateWindowModel>([this](Answer answer) { answered(answer); })) {
    // The updater outlives this window by contract of the reference, and the destructor clears
    // this slot again.
    updater_.showOutcome = [this, alive = std::weak_ptr(lifetime_)](const Updater::Outcome& outcome) {
        if (alive.lock()) {
            show(outcome);
        }
    };
}

UpdateWindow::~UpdateWindow() {
    updater_.showOutcome = nullptr;
    // Deleted here, before the members go: the window was made with engine_ and model_, and both
    // must still exist while it is torn down.
    delete window_;
}

// Before the first showing there is no engine to tell, so the colours are only stored and
// makeWindow() hands them over.
void UpdateWindow::setPalette(const kit::Palette& palette) {
    palette_ = palette;
    if (engine_) {
        kit::KitEnvironment::of(*engine_).palette()->setPalette(palette);
    }
}

void UpdateWindow::show(const Updater::Outcome& outcome) { present(UpdatePrompt::of(outcome, appVersion_)); }

std::optional<UpdatePrompt> UpdateWindow::shown() const {
    return window_ && window_->isVisible() ? std::optional(model_->prompt()) : std::nullopt;
}

bool UpdateWindow::makeWindow() {
    // An engine without a window means an earlier attempt failed. It is not tried again, and each
    // later call returns false.
    if (window_ || engine_) {
        return window_ != nullptr;
    }
    engine_ = std::make_unique<QQmlEngine>();
    window_ = makeAppWindow(*engine_, QStringLiteral("UpdateWindow.qml"), model_.get(), palette_);
    return window_ != nullptr;
}

void UpdateWindow::present(UpdatePrompt prompt) {
    // The model is filled before the window is made, so QML finds the right texts when it first
    // loads.
    model_->setPrompt(std::move(prompt));
    if (!makeWindow()) {
        return;
    }
    // A window already visible is not shown again, only raised and activated; onShown_ runs in
    // both cases.
    if (!window_->isVisible()) {
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
    if (onShown_) {
        onShown_(*window_);
    }
}

void UpdateWindow::answered(Answer answer) {
    // A copy, because setPrompt() below replaces the prompt the model holds.
    const auto prompt = model_->prompt();
    switch (answer) {
    case Answer::install: {
        if (!prompt.update) {
            return;
        }
        auto installing = prompt;
        installing.stage = Stage::installing;
        const bool started =
            updater_.install(*prompt.update, [this, alive = std::weak_ptr(lifetime_), installing](std::optional<std::string> error) {
                if (!alive.lock()) {
                    return;
                }
                // The lambda is not mutable, so its captured prompt is const and is copied before
                // the stage changes.
                auto done = installing;
                done.stage = error ? Stage::installFailed : Stage::installed;
                done.error = error.value_or("");
                present(std::move(done));
            });
        // A check under way: the answers stay until it ends.
        if (started) {
            // The callback above arrives through the event loop, so it cannot run before this line
            // and have its final stage overwritten by installing.
            model_->setPrompt(std::move(installing));
        }
        return;
    }
    case Answer::skip:
        if (prompt.update) {
            // Records version, the field scheduled checks compare, not the displayVersion shown in
            // the title.
            updater_.skipVersion(prompt.update->version);
        }
        break;
    case Answer::later:
    case Answer::ok:
        break;
    }
    if (window_) {
        window_->hide();
    }
}

} // namespace quillfen::app
