#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "QuillfenShellScripts/ShortName.hpp"

namespace quillfen::app {

// The one line under the short-name field.
struct ShortNameStatus {
    enum class View { loading, note, error };
    View view = View::loading;
    std::string text;
    // For error rows: the symbol's name and the signal colour ("orange", "red", "green").
    std::string symbol;
    std::string color;

    bool operator==(const ShortNameStatus&) const = default;
};

namespace shortnamecard {

// The draft without leading and trailing spaces and tabs: what is checked and applied.
std::string trimmed(std::string_view draft);
// The card's subtitle, with the trimmed draft (or the standard name) as the example.
std::string subtitle(std::string_view trimmedDraft);
// Decided in order: checking, then the verdict for exactly this name.
// `linked`: whether the stored name's link is in place now.
ShortNameStatus statusLine(const std::string& trimmedDraft, const std::optional<std::string>& checkedName,
                           const std::optional<shell::ShortName::Check>& result, const std::string& stored,
                           bool linked = true);
bool canApply(const std::string& trimmedDraft, const std::optional<std::string>& checkedName,
              const std::optional<shell::ShortName::Check>& result, const std::string& stored);
// Empty names and names that break the rules are judged at once; others after the pause.
bool needsPause(const std::string& trimmedDraft);

} // namespace shortnamecard

// The settings card where the user picks the short command name. It checks the draft
// once the typing pauses, allows Apply only for a name the check cleared, and follows
// the stored name. Main thread only.
class ShortNameCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app over its integration settings")
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    // 0 checking (spinner), 1 plain note, 2 note with a symbol in a colour.
    Q_PROPERTY(int statusView READ statusView NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)
    // Empty when the last apply linked the name.
    Q_PROPERTY(QString applyError READ applyError NOTIFY changed)
public:
    // What the card needs of the integration settings.
    struct Integration {
        std::function<std::string()> shortName;
        // Checks a name off the main thread; the verdict is handed back on it.
        std::function<void(const std::string& name, std::function<void(shell::ShortName::Check)> done)> checkShortName;
        // Stores and links the name; the stored name then changes.
        std::function<void(const std::string& name)> applyShortName;
        std::function<std::optional<std::string>()> shortNameError;
        // Whether the name's link is in place now; none: taken as linked.
        std::function<bool(const std::string& name)> linked;
    };

    explicit ShortNameCard(Integration integration, QObject* parent = nullptr,
                           std::chrono::milliseconds pause = std::chrono::milliseconds(400));

    QString draft() const { return QString::fromStdString(draft_); }
    void setDraft(const QString& draft);
    QString subtitle() const;
    QString placeholder() const { return QString::fromUtf8(shell::ShortName::defaultName); }
    int statusView() const { return static_cast<int>(status().view); }
    QString statusText() const { return QString::fromStdString(status().text); }
    QString statusSymbol() const { return QString::fromStdString(status().symbol); }
    QString statusColor() const;
    bool canApply() const;
    QString applyError() const;

    ShortNameStatus status() const;
    // The Apply button, and Return in the field (which waits for a cleared name).
    Q_INVOKABLE void apply();
    Q_INVOKABLE void submit();
    // The stored name changed (applied here, or by the command-line tool): the field
    // shows it, dropping what was typed.
    void storedNameChanged();
    // The links on disk may have changed (the integration turned off, or removed by the
    // command-line tool): the status line reads them again.
    void linksChanged() { emit changed(); }

signals:
    void changed();

private:
    void startCheck();
    void runCheck(std::uint64_t generation, const std::string& name);

    Integration integration_;
    std::chrono::milliseconds pauseLength_;
    std::string draft_;
    std::string stored_;
    std::optional<shell::ShortName::Check> result_;
    std::optional<std::string> checkedName_;
    // The name the running check is for; a new one cancels it.
    std::optional<std::string> checking_;
    std::uint64_t generation_ = 0;
    QTimer pause_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace quillfen::app
