/*
 * Keeps the draft of a short command name, has it checked, and turns the verdict into a status
 * line and a yes or no for applying it. The free functions decide from the values passed in; the
 * class holds the draft, the stored name and the last verdict. An edit or a new stored name passes
 * through startCheck, perhaps a timer, then runCheck, whose verdict comes back through a callback.
 * A generation counter ties these steps together, so only the latest check can deliver.
 */
#include "QuillfenApp/SettingsWindowHost/ShortNameCard.hpp"

#include "platform/Strings.hpp"

#include <fmt/format.h>
#include <variant>

namespace quillfen::app {

namespace shortnamecard {

namespace {

// The first character upper-cased, whatever script it is in.
std::string sentence(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.isEmpty()) {
        // A character outside the basic plane takes two UTF-16 units, so both must be upper-cased
        // together; cutting after one would split the pair.
        const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
        text = text.left(first).toUpper() + text.mid(first);
    }
    return text.toStdString() + ".";
}

ShortNameStatus note(std::string text) { return {.view = ShortNameStatus::View::note, .text = std::move(text)}; }

// The error view also carries good news: green rows use it because it is the view with a symbol
// and a colour.
ShortNameStatus signal(std::string text, const char* symbol, const char* color) {
    return {.view = ShortNameStatus::View::error, .text = std::move(text), .symbol = symbol, .color = color};
}

} // namespace

std::string trimmed(std::string_view draft) { return std::string(platform::trimBlanks(draft)); }

std::string subtitle(std::string_view trimmedDraft) {
    const std::string example = trimmedDraft.empty() ? std::string(shell::ShortName::defaultName) : std::string(trimmedDraft);
    return "Type it instead of quillfen in new terminal tabs: " + example + " theme set pure. " +
           "Leave it empty to keep only quillfen.";
}

ShortNameStatus statusLine(const std::string& t, const std::optional<std::string>& checkedName,
                           const std::optional<shell::ShortName::Check>& result, const std::string& stored, bool linked) {
    using namespace shell::ShortName;
    // A verdict for another name counts as none: with "qf" checked and "qfx" in the field, this
    // still shows the checking line.
    if (!checkedName || *checkedName != t || !result) {
        return {.view = ShortNameStatus::View::loading, .text = "Checking whether " + t + " is free\u2026"};
    }
    constexpr const char* warning = "exclamationmark.triangle.fill";
    constexpr const char* check = "checkmark.circle.fill";
    if (const auto* invalid = std::get_if<Invalid>(&*result)) {
        return signal(sentence(invalid->message), warning, "orange");
    }
    if (const auto* taken = std::get_if<Taken>(&*result)) {
        return signal(t + " is taken: " + fmt::format("{}", fmt::join(taken->lines, "; ")) + ". That one would run instead; pick another name.",
                      warning, "red");
    }
    if (std::holds_alternative<Free>(*result)) {
        // Tested before the comparison with the stored name, since both can be empty and the
        // sentences below need a name.
        if (t.empty()) {
            return note(stored.empty() ? "Only quillfen." : "Apply to keep only quillfen.");
        }
        if (t == stored) {
            // The links come with the shell integration: without one the name runs nothing yet.
            return linked ? signal(t + " runs quillfen in new terminal tabs.", check, "green")
                          : note(t + " runs quillfen once Autocomplete is on.");
        }
        return signal(t + " is free.", check, "green");
    }
    return note("Couldn't check whether " + t + " is taken.");
}

bool canApply(const std::string& t, const std::optional<std::string>& checkedName,
              const std::optional<shell::ShortName::Check>& result, const std::string& stored) {
    if (t == stored) {
        return false;
    }
    // An optional without a value equals no string, not even the empty one, so nothing can be
    // applied before the first verdict. Unknown passes too: a check that could not be made does
    // not block the user.
    return checkedName == t && result &&
           (std::holds_alternative<shell::ShortName::Free>(*result) ||
            std::holds_alternative<shell::ShortName::Unknown>(*result));
}

bool needsPause(const std::string& t) { return !t.empty() && !shell::ShortName::validate(t); }

} // namespace shortnamecard

ShortNameCard::ShortNameCard(Integration integration, QObject* parent, std::chrono::milliseconds pause)
    : QObject(parent), integration_(std::move(integration)), pauseLength_(pause) {
    pause_.setSingleShot(true);
    stored_ = integration_.shortName();
    draft_ = stored_;
    startCheck();
}

void ShortNameCard::setDraft(const QString& draft) {
    const std::string text = draft.toStdString();
    if (text == draft_) {
        return;
    }
    // Compared before draft_ is overwritten. Going from "qf" to "qf " keeps the verdict, yet
    // changed is still emitted because the draft itself differs.
    const bool sameName = shortnamecard::trimmed(text) == shortnamecard::trimmed(draft_);
    draft_ = text;
    // Spaces typed around a name do not start its check again.
    if (!sameName) {
        startCheck();
    }
    emit changed();
}

void ShortNameCard::storedNameChanged() {
    const std::string stored = integration_.shortName();
    const bool sameName = shortnamecard::trimmed(stored) == shortnamecard::trimmed(draft_);
    stored_ = stored;
    draft_ = stored;
    if (!sameName) {
        startCheck();
    }
    emit changed();
}

void ShortNameCard::startCheck() {
    // Raising the number makes any check still under way stale. The old verdict stays until a new
    // one lands, so returning to its name shows it again at once.
    const std::uint64_t generation = ++generation_;
    const std::string name = shortnamecard::trimmed(draft_);
    pause_.stop();
    // Drops the previous connection; otherwise each restart would add another handler to the same
    // timer.
    QObject::disconnect(&pause_, nullptr, this, nullptr);
    if (!shortnamecard::needsPause(name)) {
        runCheck(generation, name);
        return;
    }
    connect(&pause_, &QTimer::timeout, this, [this, generation, name] { runCheck(generation, name); });
    pause_.start(pauseLength_);
}

void ShortNameCard::runCheck(std::uint64_t generation, const std::string& name) {
    if (generation != generation_) {
        return;
    }
    // The callback may come after the card is gone, so the weak pointer is tested before any
    // member is read.
    integration_.checkShortName(name, [this, generation, name, alive = std::weak_ptr(alive_)](shell::ShortName::Check verdict) {
        // A superseded check's verdict is dropped: result and name always belong together.
        if (!alive.lock() || generation != generation_) {
            return;
        }
        result_ = std::move(verdict);
        checkedName_ = name;
        emit changed();
    });
}

QString ShortNameCard::subtitle() const {
    return QString::fromStdString(shortnamecard::subtitle(shortnamecard::trimmed(draft_)));
}

ShortNameStatus ShortNameCard::status() const {
    // Asked afresh on every call, which is why linksChanged only has to emit. An empty stored name
    // has no link to look up.
    const bool linked = !integration_.linked || stored_.empty() || integration_.linked(stored_);
    return shortnamecard::statusLine(shortnamecard::trimmed(draft_), checkedName_, result_, stored_, linked);
}

QString ShortNameCard::statusColor() const {
    const auto color = status().color;
    if (color == "orange") {
        return QStringLiteral("#FF9500");
    }
    if (color == "red") {
        return QStringLiteral("#FF3B30");
    }
    return color == "green" ? QStringLiteral("#34C759") : QString();
}

bool ShortNameCard::canApply() const {
    return shortnamecard::canApply(shortnamecard::trimmed(draft_), checkedName_, result_, stored_);
}

QString ShortNameCard::applyError() const {
    const auto error = integration_.shortNameError ? integration_.shortNameError() : std::nullopt;
    return QString::fromStdString(error.value_or(""));
}

void ShortNameCard::apply() {
    integration_.applyShortName(shortnamecard::trimmed(draft_));
    // The failure of this apply, or none.
    emit changed();
}

void ShortNameCard::submit() {
    // Return can be pressed while a check is pending; it then does nothing and is not remembered
    // for later.
    if (canApply()) {
        apply();
    }
}

} // namespace quillfen::app
