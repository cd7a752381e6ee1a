/*
 * Plays a shell's side of the autocomplete conversation from a text field. Edits, keys and
 * finished lines become events in events_, which pump() hands to the controller one at a time on
 * later turns of the main loop. The controller answers in two ways: DemoPresenter draws its popup
 * at the caret, and apply() takes its messages, rewriting the field or storing in routing_ which
 * keys the popup takes. A rewrite is sent back as an edit, so the controller sees the new line.
 * The popup and the executors must exist before the controller, which works on them.
 */
#include "QuillfenApp/DemoShell.hpp"

#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenApp/AutocompleteLoop/PanelPresenter.hpp"
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "platform/Executors.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "platform/Clock.hpp"
#include "platform/Overloaded.hpp"
#include "platform/UserPaths.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>
#include <fmt/format.h>
#include <unistd.h>

// Made by the build from the module's QML_ELEMENT types.
void qml_register_types_Quillfen_App();

namespace quillfen::app {

namespace {

double secondsSince1970(const platform::Clock& clock) {
    return std::chrono::duration<double>(clock.date().time_since_epoch()).count();
}

} // namespace

void DemoPresenter::show(const autocomplete::PopupContent& content, Placed placed) {
    const auto caret = caret_();
    if (!caret) {
        popup_.hide();
        placed(false);
        return;
    }
    popup_.show(content.suggestions, static_cast<std::int64_t>(content.selected), static_cast<int>(content.queryLength),
                std::nullopt, *caret);
    placed(true);
}

void DemoPresenter::hide() { popup_.hide(); }

DemoShell::DemoShell(std::shared_ptr<completion::CompletionEngine> engine, const platform::UserPaths& paths,
                     ui::PopupSettings& settings, std::function<void()> openSettings,
                     std::shared_ptr<const platform::Clock> clock)
    : main_(std::make_unique<MainExecutor>()),
      work_(std::make_unique<platform::QueueExecutor>("quillfen.complete")),
      pid_(static_cast<std::int32_t>(::getpid())),
      cwd_(paths.home().string()), clock_(std::move(clock)) {
    popup_ = std::make_unique<ui::PopupWindowController>(settings, std::move(openSettings));

    engine_ = std::make_unique<QQmlEngine>();
    ui::useQmlModule(*engine_, &qml_register_types_Quillfen_App);
    QQmlComponent component(engine_.get(), ui::qmlModuleFile(QStringLiteral("Quillfen/App"), QStringLiteral("DemoWindow.qml")));
    window_ = qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"demo", QVariant::fromValue<QObject*>(this)}}));
    if (!window_) {
        throw std::runtime_error("demo window: " + component.errorString().toStdString());
    }
    field_ = window_->findChild<QQuickItem*>("field");
    transcriptView_ = window_->findChild<QQuickItem*>("transcript");

    // The caret is one "M" of the field's font wide.
    const double caretWidth = QFontMetricsF(field_->property("font").value<QFont>()).horizontalAdvance(QLatin1Char('M'));
    // The presenter keeps a reference to *popup_, so popup_ must outlive the controller that is
    // given the presenter.
    auto presenter = std::make_shared<DemoPresenter>(*popup_, [self = QPointer<DemoShell>(this), caretWidth]() -> std::optional<ui::Rect> {
        return self ? self->caretRect(caretWidth) : std::nullopt;
    });
    controller_ = autocomplete::AutocompleteController::make({
        .engine = std::move(engine),
        .ownerPID = pid_,
        .workingDirectory = [cwd = cwd_](std::int32_t) { return std::optional<std::string>(cwd); },
        .commandsWithoutPopup = [] { return std::set<std::string>{}; },
        .commandAliases = [] { return std::map<std::string, std::string>{}; },
        .completesCommandNames = [] { return true; },
        .usage = nullptr,
        .learning = [] { return completion::UsageLearning::runs; },
        .isEnabled = [] { return true; },
        .presenter = presenter,
        .send =
            [self = QPointer<DemoShell>(this)](const protocol::AppMessage& message, std::int32_t) {
                if (self) {
                    self->apply(message);
                }
                return true;
            },
        .main = *main_,
        .work = *work_,
    });

    window_->show();
    window_->requestActivate();
    field_->forceActiveFocus();

    yield(hub::HubEvent::attached(pid_));
    yieldMessage(protocol::Hello{.pid = pid_, .tty = "demo", .shell = "demo", .version = "1", .features = {}});
    yieldMessage(protocol::ShellMessage::Prompt{.exitStatus = 0, .cwd = cwd_});
}

DemoShell::~DemoShell() {
    if (window_) {
        // Cutting the window's signals first keeps its teardown from calling back into a
        // half-destroyed shell. The window is deleted here because engine_, which its QML runs on,
        // goes later with the members.
        window_->disconnect();
        delete window_.data();
    }
    // The controller was given *work_ and *main_, so it is let go before them.
    controller_.reset();
    work_.reset();
}

bool DemoShell::editing() const { return window_ && field_ && window_->isActive() && field_->hasActiveFocus(); }

std::optional<ui::Rect> DemoShell::caretRect(double width) const {
    if (!editing()) {
        return std::nullopt;
    }
    const QRectF local = field_->property("cursorRectangle").toRectF();
    if (local.height() <= 0) {
        return std::nullopt;
    }
    const QPointF scene = field_->mapToScene(local.topLeft());
    const QPoint global = window_->mapToGlobal(scene.toPoint());
    const ui::Rect topLeft{static_cast<double>(global.x()), static_cast<double>(global.y()), width, local.height()};
    return PanelPresenter::appKitRect(topLeft, PanelPresenter::firstScreenMaxY());
}

std::optional<DemoShell::Line> DemoShell::currentLine() const {
    if (!editing()) {
        return std::nullopt;
    }
    const QString text = field_->property("text").toString();
    // Clamping keeps the cut inside the text. With "git st" and the cursor at 4, left is "git "
    // and right is "st".
    const auto cut = std::min<qsizetype>(text.size(), field_->property("cursorPosition").toInt());
    return Line{text.left(cut).toStdString(), text.mid(cut).toStdString()};
}

void DemoShell::sendEdit() {
    auto line = currentLine();
    // One keystroke can report both a text and a cursor change; the second finds the same line and
    // sends nothing, so seq_ grows only when the line differs from the last one sent.
    if (!line || line == lastSent_) {
        return;
    }
    lastSent_ = line;
    ++seq_;
    yieldMessage(protocol::EditState{.seq = seq_, .context = "start", .keymap = "main", .left = line->left, .right = line->right, .sentAt = std::nullopt});
}

void DemoShell::textChanged() { sendEdit(); }

void DemoShell::selectionChanged() { sendEdit(); }

// Returns true when the command was dealt with here, false to leave it to the caller. What a key
// does depends on routing_, which apply() stores from the controller.
bool DemoShell::command(const QString& name) {
    const bool visible = routing_.visible;
    if (name == "insertTab") {
        if (visible) {
            yieldKey(protocol::Key::tab);
        }
        return true; // never a tab character
    }
    if (name == "moveUp" || name == "moveDown" || name == "cancelOperation") {
        if (!visible) {
            return false;
        }
        yieldKey(name == "moveUp" ? protocol::Key::up : name == "moveDown" ? protocol::Key::down : protocol::Key::esc);
        return true;
    }
    if (name == "insertNewline") {
        // Enter goes to the popup only when the popup asks for it; otherwise it runs the line,
        // even with the popup open.
        if (visible && routing_.routesEnter) {
            yieldKey(protocol::Key::enter);
        } else {
            runLine();
        }
        return true;
    }
    return false;
}

void DemoShell::resignedKey() {
    if (controller_) {
        controller_->dismiss();
    }
}

void DemoShell::closed() { emit finished(); }

void DemoShell::runLine() {
    if (!editing()) {
        return;
    }
    const std::string text = field_->property("text").toString().toStdString();
    ran_.push_back("~ $ " + text);
    if (ran_.size() > maxLines) {
        // Drops the oldest lines: with 13 held and maxLines 12, just the first is erased.
        ran_.erase(ran_.begin(), ran_.end() - static_cast<std::ptrdiff_t>(maxLines));
    }
    std::string shown;
    for (const auto& line : ran_) {
        shown += (shown.empty() ? "" : "\n") + line;
    }
    transcriptView_->setProperty("text", QString::fromStdString(shown));
    // Set without waiting for the controller's answer, so a key pressed right after Enter is not
    // sent to the old line's popup.
    routing_ = protocol::PopupState::hidden;
    yieldMessage(protocol::ShellMessage::Finish{text});
    yieldMessage(protocol::ShellMessage::Execute{});
    yieldMessage(protocol::ShellMessage::Prompt{.exitStatus = 0, .cwd = cwd_});
    field_->setProperty("text", QString());
    // The cleared line is reported after the Prompt, as an edit of the new prompt. If clearing the
    // field already reported it, this sends nothing.
    sendEdit();
}

void DemoShell::apply(const protocol::AppMessage& message) {
    std::visit(platform::Overloaded{
                   [&](const protocol::AppMessage::Replace& replace) {
                       const auto line = currentLine();
                       // The replacement was worked out for a certain line. If the user typed on
                       // meanwhile, or left the field, it is refused as stale rather than
                       // overwriting newer text.
                       if (!line || line->left != replace.expectLeft || line->right != replace.expectRight) {
                           yieldMessage(protocol::ShellMessage::Stale{});
                           return;
                       }
                       const QString left = QString::fromStdString(replace.newLeft);
                       field_->setProperty("text", left + QString::fromStdString(replace.newRight));
                       // The text is set first, since the cursor must fall inside it. The position
                       // counts QString units, not UTF-8 bytes: after "é" it is 1, not 2.
                       field_->setProperty("cursorPosition", static_cast<int>(left.size()));
                       sendEdit();
                   },
                   [&](const protocol::PopupState& state) { routing_ = state; },
                   [](const auto&) {},
               },
               message.value());
}

// Carries the seq_ of the last edit sent, which ties the key to the line it was pressed on.
void DemoShell::yieldKey(protocol::Key key) { yieldMessage(protocol::ShellMessage::KeyPress{.key = key, .seq = seq_}); }

void DemoShell::yieldMessage(protocol::ShellMessage message) { yield(hub::HubEvent::message(pid_, std::move(message), secondsSince1970(*clock_))); }

void DemoShell::yield(hub::HubEvent event) {
    events_.push_back(std::move(event));
    // Handled on a later turn, in order, each after the one before finished.
    main_->post([self = QPointer<DemoShell>(this)] {
        if (self) {
            self->pump();
        }
    });
}

void DemoShell::pump() {
    // Each yield posts a pump, so several can come while one event is in work; those return here,
    // and the completion below takes the next event.
    if (handling_ || events_.empty() || !controller_) {
        return;
    }
    // Stays set until the controller calls back, so the queue moves on only after that call.
    handling_ = true;
    auto event = std::move(events_.front());
    events_.pop_front();
    controller_->handle(event, [self = QPointer<DemoShell>(this)] {
        if (self) {
            self->handling_ = false;
            self->pump();
        }
    });
}

} // namespace quillfen::app
