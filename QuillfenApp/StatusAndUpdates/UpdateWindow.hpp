#pragma once
#include "QuillfenApp/KitModel/Palette.hpp"
#include "QuillfenApp/StatusAndUpdates/Updater.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace quillfen::app {

// What the update window says at each stage of the user's check: the update with its
// notes and the three answers, that there is none, a failure, and the install.
struct UpdatePrompt {
    enum class Stage { available, upToDate, checkFailed, installing, installed, installFailed };
    enum class Answer { install, skip, later, ok };
    struct Button {
        Answer answer;
        std::string title;
        bool prominent = false;
        bool operator==(const Button&) const = default;
    };

    static constexpr const char* windowTitle = "Software Update";
    static constexpr const char* notesTitle = "What's new";

    Stage stage = Stage::upToDate;
    std::optional<UpdateItem> update;
    std::string appVersion;
    std::string error;

    // The stage a check's outcome opens with.
    static UpdatePrompt of(const Updater::Outcome& outcome, std::string appVersion);

    std::string title() const;
    std::string message() const;
    // What is new in the update; empty when the feed says nothing or at other stages.
    std::string notes() const;
    // Left to right; the prominent one answers Return.
    std::vector<Button> buttons() const;
};

// The window's side of one prompt, for QML.
class UpdateWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update window")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString notesTitle READ notesTitle CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // Each a map of "answer" (its number), "title" and "prominent".
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)

public:
    explicit UpdateWindowModel(std::function<void(UpdatePrompt::Answer)> answered, QObject* parent = nullptr);

    void setPrompt(UpdatePrompt prompt);
    const UpdatePrompt& prompt() const { return prompt_; }

    QString title() const;
    QString message() const;
    QString notes() const;
    QString notesTitle() const { return QString::fromUtf8(UpdatePrompt::notesTitle); }
    bool working() const { return prompt_.stage == UpdatePrompt::Stage::installing; }
    QVariantList buttons() const;

    Q_INVOKABLE void answer(int answer);
    // Escape and the window manager's close: "later" for an update, else done.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    std::function<void(UpdatePrompt::Answer)> answered_;
    UpdatePrompt prompt_;
};

// Shows what the user's update check found, and installs the update when asked: the
// download is checked against its signature and the bundle swapped in by rename
// (Updater::install). One window, reused; main thread only.
class UpdateWindow {
public:
    // Takes over the updater's showOutcome. `shown` runs after each showing, to bring the
    // window to the front.
    UpdateWindow(Updater& updater, std::string appVersion, std::function<void(QQuickWindow&)> shown = {});
    ~UpdateWindow();
    UpdateWindow(const UpdateWindow&) = delete;
    UpdateWindow& operator=(const UpdateWindow&) = delete;

    void show(const Updater::Outcome& outcome);
    // The colours the window is drawn in from now on.
    void setPalette(const kit::Palette& palette);
    // The prompt on screen; none while the window is hidden.
    std::optional<UpdatePrompt> shown() const;
    QQuickWindow* window() const { return window_; }

private:
    void answered(UpdatePrompt::Answer answer);
    void present(UpdatePrompt prompt);
    bool makeWindow();

    Updater& updater_;
    std::string appVersion_;
    std::function<void(QQuickWindow&)> onShown_;
    std::unique_ptr<UpdateWindowModel> model_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickWindow* window_ = nullptr;
    std::optional<kit::Palette> palette_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace quillfen::app
