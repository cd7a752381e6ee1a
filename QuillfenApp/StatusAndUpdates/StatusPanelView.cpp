/*
 * Turns one set of facts about the app into the panel's strings, and the panel's clicks into calls
 * of the app's callbacks. The text functions take what they need as arguments and keep no state;
 * the model's getters call them afresh on facts_ at each read, so no string can go stale against
 * the facts. New facts come in through setFacts, which emits the one change signal that all
 * properties share. The setup card's button is named in setupCard and carried out in setupAction:
 * both switch on the same state, so a change to one needs the matching change in the other.
 */
#include "QuillfenApp/StatusAndUpdates/StatusPanelView.hpp"

#include "QuillfenApp/AppStatus.hpp"

namespace quillfen::app {

namespace fs = std::filesystem;

namespace panel_text {

// With home "/home/u/", "/home/u/.zshrc" becomes "~/.zshrc", while "/home/u2/x" stays whole
// because the match must end at a slash.
std::string tildePath(const fs::path& path, const fs::path& home) {
    const std::string text = path.string();
    std::string prefix = home.string();
    // Trailing slashes go, or the prefix plus "/" would end in two and match nothing inside the
    // home. A home of just "/" is kept, so "/etc" is not shortened.
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    // An empty home must not match: every absolute path starts with "/", so "/etc" would turn into
    // "~/etc".
    if (!prefix.empty() && (text == prefix || text.starts_with(prefix + "/"))) {
        return "~" + text.substr(prefix.size());
    }
    return text;
}

SetupCardText setupCard(const PanelFacts& facts) {
    switch (facts.setup) {
    case SetupStatus::ready:
        // Set up, but with no suggestions to give: the note above says why.
        if (facts.problem == AppStatus::specsProblem) {
            return {"Autocomplete is off", "New zsh tabs are set up, but Quillfen has no command suggestions to offer.",
                    ""};
        }
        // Comes after the missing suggestions, which no terminal setting could cure. The reason
        // picked here for the button is the one setupAction tests.
        if (const auto& unreached = facts.unreached) {
            return {unreached->title(), unreached->detail(),
                    unreached->why == Unreached::Why::accessibility ? "Allow Accessibility…" : "Open Terminal Settings"};
        }
        return {"Autocomplete is on", "New zsh tabs get suggestions as you type.", ""};
    case SetupStatus::needsAccessibility:
        return {"One step left", "Allow Accessibility, so the popup opens right at the cursor.", "Allow Accessibility…"};
    case SetupStatus::failed:
        return {"Setup needs attention",
                facts.shellError ? *facts.shellError
                                 : "Quillfen could not update " + tildePath(facts.rcFile, facts.home) + ".",
                "Open Terminal Settings"};
    // Leaves the switch for the shared return below. With no default label, a compiler can warn
    // when a new state is not handled.
    case SetupStatus::off:
        break;
    }
    return {"Autocomplete is off", "Turn it on for suggestions in every new zsh tab.", "Turn On"};
}

std::string shells(int count) { return count == 0 ? "None connected" : std::to_string(count) + " connected"; }

// No count and a count of zero differ: the first gives "Not loaded", the second "0 supported".
std::string commands(std::optional<int> count, const QLocale& locale) {
    return count ? locale.toString(*count).toStdString() + " supported" : "Not loaded";
}

std::string commandsHelp(const std::optional<completion::CommandCoverage>& coverage, const QLocale& locale) {
    if (!coverage) {
        return {};
    }
    return locale.toString(static_cast<qlonglong>(coverage->completed)).toStdString() + " of the " +
           locale.toString(static_cast<qlonglong>(coverage->total)).toStdString() +
           " commands on this computer get completions";
}

std::string accessibility(bool trusted) { return trusted ? "Allowed" : "Not allowed"; }

bool showsAllow(const PanelFacts& facts) { return !facts.trusted && facts.setup != SetupStatus::needsAccessibility; }

std::string login(LoginItemState state) { return title(state); }

// An offered update wins over the up-to-date flag, and the bare version is the last resort.
std::string versionTitle(const PanelFacts& facts) {
    if (facts.available) {
        return "Update · " + *facts.available;
    }
    return facts.upToDate ? "Up to date" : facts.version;
}

std::string versionHelp(const PanelFacts& facts) {
    if (facts.available) {
        return "Quillfen " + *facts.available + " is available: see what's new and install it";
    }
    // Ranks above upToDate, so during a repeated check the help says so while the title can still
    // read "Up to date".
    if (facts.busy) {
        return "Checking for updates…";
    }
    return facts.upToDate ? "Quillfen " + facts.version + " is the newest version"
                          : "Quillfen " + facts.version + ": check for updates";
}

std::string versionLabel(const PanelFacts& facts) {
    if (facts.available) {
        return versionTitle(facts);
    }
    return facts.upToDate ? "Version " + facts.version + ", up to date" : "Version " + facts.version + ", check for updates";
}

} // namespace panel_text

StatusPanelModel::StatusPanelModel(StatusPanelActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

// Compares before moving, since facts is empty of its strings afterwards. Without the early
// return, every refresh would make QML read all bindings again.
void StatusPanelModel::setFacts(PanelFacts facts) {
    if (facts == facts_) {
        return;
    }
    facts_ = std::move(facts);
    Q_EMIT changed();
}

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// No problem reads as an empty string in QML.
QString StatusPanelModel::problem() const { return q(facts_.problem.value_or("")); }
QString StatusPanelModel::setupTitle() const { return q(panel_text::setupCard(facts_).title); }
QString StatusPanelModel::setupText() const { return q(panel_text::setupCard(facts_).text); }
QString StatusPanelModel::setupButton() const { return q(panel_text::setupCard(facts_).button); }
QString StatusPanelModel::shellsValue() const { return q(panel_text::shells(facts_.shells)); }
QString StatusPanelModel::commandsValue() const { return q(panel_text::commands(facts_.commands, QLocale::system())); }
QString StatusPanelModel::commandsHelp() const { return q(panel_text::commandsHelp(facts_.coverage, QLocale::system())); }
QString StatusPanelModel::accessibilityValue() const { return q(panel_text::accessibility(facts_.trusted)); }
QString StatusPanelModel::loginValue() const { return q(panel_text::login(facts_.login)); }
QString StatusPanelModel::versionTitle() const { return q(panel_text::versionTitle(facts_)); }
QString StatusPanelModel::versionHelp() const { return q(panel_text::versionHelp(facts_)); }
QString StatusPanelModel::versionLabel() const { return q(panel_text::versionLabel(facts_)); }

namespace {
// Calling an empty std::function throws, so an action the app left unset does nothing instead.
template <class F, class... Args>
void call(const F& f, Args&&... args) {
    if (f) {
        f(std::forward<Args>(args)...);
    }
}
} // namespace

void StatusPanelModel::openSettings(const QString& section) {
    // An empty section is passed on as none, not as an empty name.
    call(actions_.openSettings, section.isEmpty() ? std::nullopt : std::optional(section.toStdString()));
}
void StatusPanelModel::allowAccessibility() { call(actions_.allowAccessibility); }
void StatusPanelModel::checkForUpdates() { call(actions_.checkForUpdates); }
void StatusPanelModel::reportProblem() { call(actions_.reportProblem); }
void StatusPanelModel::quit() { call(actions_.quit); }
// The stored login state is not touched: loginOn follows once the app hands in new facts.
void StatusPanelModel::setOpenAtLogin(bool on) { call(actions_.setOpenAtLogin, on); }
void StatusPanelModel::dismiss() { call(actions_.dismiss); }

// Acts on the facts held at the click, not on the button's text.
void StatusPanelModel::setupAction() {
    switch (facts_.setup) {
    case SetupStatus::needsAccessibility:
        allowAccessibility();
        break;
    case SetupStatus::failed:
        openSettings(QStringLiteral("terminals"));
        break;
    case SetupStatus::off:
        call(actions_.turnOn);
        break;
    case SetupStatus::ready:
        // Ready with every terminal reached has no button, and a call then does nothing.
        if (facts_.unreached) {
            if (facts_.unreached->why == Unreached::Why::accessibility) {
                allowAccessibility();
            } else {
                openSettings(QStringLiteral("terminals"));
            }
        }
        break;
    }
}

} // namespace quillfen::app
