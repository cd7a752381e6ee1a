#pragma once
#include "QuillfenAutocomplete/PopupPresenter.hpp"
#include "QuillfenUI/Geometry.hpp"
#include "session-hub/HubEvent.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"
#include "shell-protocol/AppMessage.hpp"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace quillfen::completion {
class CompletionEngine;
}
namespace quillfen::ui {
class PopupSettings;
class PopupWindowController;
} // namespace quillfen::ui
namespace quillfen::autocomplete {
class AutocompleteController;
}
namespace quillfen::platform {
class QueueExecutor;
}

namespace quillfen::app {

class MainExecutor;

// The popup at the demo field's caret; placement is known at once.
class DemoPresenter final : public autocomplete::PopupPresenter {
public:
    DemoPresenter(ui::PopupWindowController& popup, std::function<std::optional<ui::Rect>()> caret)
        : popup_(popup), caret_(std::move(caret)) {}
    void show(const autocomplete::PopupContent& content, Placed placed) override;
    void hide() override;

private:
    ui::PopupWindowController& popup_;
    std::function<std::optional<ui::Rect>()> caret_;
};

// A window that plays one zsh session at its prompt, so the popup can be tried without
// a terminal: its field's edits and keys go to a real controller as a shell's messages
// would, in memory. Commands are listed, never run. Main thread only.
class DemoShell final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++")
public:
    static constexpr std::size_t maxLines = 12;

    // The shell starts in the home of paths; its messages are stamped with the clock's date.
    DemoShell(std::shared_ptr<completion::CompletionEngine> engine, const platform::UserPaths& paths,
              ui::PopupSettings& settings, std::function<void()> openSettings,
              std::shared_ptr<const platform::Clock> clock = std::make_shared<platform::SteadyClock>());
    ~DemoShell() override;

    QQuickWindow* window() const { return window_; }
    QQuickItem* field() const { return field_; }
    ui::PopupWindowController& popup() { return *popup_; }
    const std::vector<std::string>& transcript() const { return ran_; }
    const protocol::PopupState& routing() const { return routing_; }
    std::uint64_t seq() const { return seq_; }

    // The caret in the popup's bottom-left screen space; none unless the field is being edited.
    std::optional<ui::Rect> caretRect(double width) const;

    // From the window.
    Q_INVOKABLE void textChanged();
    Q_INVOKABLE void selectionChanged();
    Q_INVOKABLE bool command(const QString& name);
    Q_INVOKABLE void resignedKey();
    Q_INVOKABLE void closed();

signals:
    // The window was closed: the app ends.
    void finished();

private:
    struct Line {
        std::string left;
        std::string right;
        bool operator==(const Line&) const = default;
    };
    bool editing() const;
    std::optional<Line> currentLine() const;
    void sendEdit();
    void runLine();
    void apply(const protocol::AppMessage& message);
    void yield(hub::HubEvent event);
    void yieldMessage(protocol::ShellMessage message);
    void yieldKey(protocol::Key key);
    void pump();

    std::unique_ptr<MainExecutor> main_;
    std::unique_ptr<platform::QueueExecutor> work_;
    std::unique_ptr<ui::PopupWindowController> popup_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> field_;
    QPointer<QQuickItem> transcriptView_;
    std::shared_ptr<autocomplete::AutocompleteController> controller_;
    // Events wait here until the controller finished the one before.
    std::deque<hub::HubEvent> events_;
    bool handling_ = false;
    std::int32_t pid_ = 0;
    std::string cwd_;
    std::shared_ptr<const platform::Clock> clock_;
    protocol::PopupState routing_ = protocol::PopupState::hidden;
    std::uint64_t seq_ = 0;
    std::optional<Line> lastSent_;
    std::vector<std::string> ran_;
};

} // namespace quillfen::app
