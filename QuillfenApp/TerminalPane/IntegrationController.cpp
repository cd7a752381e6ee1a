/*
 * Presents the integration settings to QML as plain strings, numbers and maps, worked out afresh
 * on each read with nothing cached. The card text, the ring and the pill all start from the same
 * setup status and unreached value, so they change together. A change in the settings is passed on
 * as the one changed signal, and the settings must outlive the controller.
 */
#include "QuillfenApp/TerminalPane/IntegrationController.hpp"

#include "QuillfenApp/TerminalPaneModel/AppsTabText.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"

namespace quillfen::terminalpane {

namespace {
// Uses the view's own length, so the text needs no terminating zero.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString text(const std::optional<std::string>& s) { return s ? QString::fromStdString(*s) : QString(); }
} // namespace

// The connection is made from settings_, which works because the class declares settings_ before
// connection_.
IntegrationController::IntegrationController(app::IntegrationSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings),
      connection_(settings_.changed.connect([this] { emit changed(); })) {}

IntegrationController::~IntegrationController() { settings_.changed.disconnect(connection_); }

// Off, like a value outside the enumeration, ends at the last return.
QString IntegrationController::status() const {
    switch (settings_.setupStatus()) {
    case SetupStatus::ready:
        return "ready";
    case SetupStatus::needsAccessibility:
        return "needsAccessibility";
    case SetupStatus::failed:
        return "failed";
    case SetupStatus::off:
        break;
    }
    return "off";
}

QString IntegrationController::statusTitle() const {
    // Only the title is taken, so the file name is passed empty; statusDetail supplies the real
    // one.
    return QString::fromStdString(statusCardText(settings_.setupStatus(), "", settings_.unreached()).title);
}

QString IntegrationController::statusDetail() const {
    const auto file = settings_.paths().abbreviated(settings_.installer().rcFile.string());
    return QString::fromStdString(statusCardText(settings_.setupStatus(), file, settings_.unreached()).detail);
}

// The text is copied before the temporary ring goes away at the end of the expression.
QString IntegrationController::ringTint() const { return text(ring().tint); }
QString IntegrationController::ringSymbol() const { return text(ring().symbol); }
double IntegrationController::ringFilled() const { return ring().filled; }
StatusRingLook IntegrationController::ring() const {
    // The ring needs only whether something is unreached, while the card text gets the value
    // itself.
    return statusRing(settings_.setupStatus(), settings_.unreached().has_value());
}
QString IntegrationController::shellError() const { return text(settings_.shellError()); }
QString IntegrationController::zedInputError() const { return text(settings_.zedInputError()); }
QString IntegrationController::loginError() const { return text(settings_.loginError()); }

QVariantMap IntegrationController::pill() const {
    const auto pill = setupPill(settings_.setupStatus(), settings_.unreached().has_value());
    return {{"symbol", text(pill.symbol)},
            {"title", text(pill.title)},
            {"colour", text(pill.colour)},
            {"help", text(SetupPill::help)}};
}

void IntegrationController::openAccessibility() { settings_.openAccessibilitySettings(); }

} // namespace quillfen::terminalpane
