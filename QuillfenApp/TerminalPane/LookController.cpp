/*
 * Translates between the look's typed targets and the maps QML passes, and relays the shared
 * look's open menu. A call arrives as a map, becomes a target or nothing, and goes to the look;
 * the look's change signal then brings the outcome back to QML. The open target is not copied here
 * but read from the look each time. LookPreviewModel uses the same two conversions, so the words
 * written by one must stay the words read by the other.
 */
#include "QuillfenApp/TerminalPane/LookController.hpp"

#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

namespace quillfen::terminalpane {

using Target = look::TerminalLook::Target;
using Anchor = look::TerminalLook::Anchor;

namespace {

// A missing key reads as an empty string, which matches no anchor and gives nothing.
std::optional<Anchor> anchorFromMap(const QVariantMap& map) {
    const QString anchor = map.value(QStringLiteral("anchor")).toString();
    if (anchor == QLatin1String("prompt")) {
        // A missing or non-numeric line becomes 0, because toInt() returns 0 on failure.
        return Anchor::prompt(map.value(QStringLiteral("line")).toInt());
    }
    if (anchor == QLatin1String("title")) {
        return Anchor::title();
    }
    if (anchor == QLatin1String("list")) {
        return Anchor::list();
    }
    return std::nullopt;
}

const char* anchorName(Anchor::Kind kind) {
    switch (kind) {
    case Anchor::Kind::prompt:
        return "prompt";
    case Anchor::Kind::title:
        return "title";
    case Anchor::Kind::list:
        return "list";
    }
    // Reached only by a value outside the enumeration; the words above must match those
    // anchorFromMap accepts.
    return "list";
}

const char* editorName(terminallook::LookMenu::Editor editor) {
    using Editor = terminallook::LookMenu::Editor;
    switch (editor) {
    case Editor::symbol:
        return "symbol";
    case Editor::part:
        return "part";
    case Editor::titlePart:
        return "titlePart";
    case Editor::titleBar:
        return "titleBar";
    case Editor::command:
        return "command";
    case Editor::lists:
        return "lists";
    case Editor::window:
        return "window";
    }
    return "window";
}

} // namespace

std::optional<Target> targetFromMap(const QVariantMap& map) {
    const QString kind = map.value(QStringLiteral("kind")).toString();
    const std::string id = map.value(QStringLiteral("id")).toString().toStdString();
    if (kind == QLatin1String("part") || kind == QLatin1String("titlePart")) {
        // A piece without a place is not a target: the anchor is part of its identity.
        const auto anchor = anchorFromMap(map);
        if (!anchor) {
            return std::nullopt;
        }
        return kind == QLatin1String("part") ? Target::part(id, *anchor) : Target::titlePart(id, *anchor);
    }
    if (kind == QLatin1String("titleBar")) {
        return Target::titleBar();
    }
    if (kind == QLatin1String("command")) {
        // As with the line, a missing prompt number counts as 0.
        return Target::command(map.value(QStringLiteral("prompt")).toInt());
    }
    if (kind == QLatin1String("lists")) {
        return Target::lists();
    }
    if (kind == QLatin1String("window")) {
        return Target::window();
    }
    return std::nullopt;
}

// The inverse of targetFromMap: it writes only the keys that matter for the kind, so a target read
// from a map with extra keys comes back without them.
QVariantMap mapFromTarget(const std::optional<Target>& target) {
    if (!target) {
        return {};
    }
    QVariantMap map;
    switch (target->kind) {
    case Target::Kind::part:
    case Target::Kind::titlePart:
        map[QStringLiteral("kind")] = target->kind == Target::Kind::part ? QStringLiteral("part")
                                                                        : QStringLiteral("titlePart");
        map[QStringLiteral("id")] = QString::fromStdString(target->id);
        map[QStringLiteral("anchor")] = QString::fromLatin1(anchorName(target->at.kind));
        // Only a prompt anchor is written with a line, so the title and list anchors carry no
        // meaningless number into map comparisons.
        if (target->at.kind == Anchor::Kind::prompt) {
            map[QStringLiteral("line")] = target->at.line;
        }
        break;
    case Target::Kind::titleBar:
        map[QStringLiteral("kind")] = QStringLiteral("titleBar");
        break;
    case Target::Kind::command:
        map[QStringLiteral("kind")] = QStringLiteral("command");
        map[QStringLiteral("prompt")] = target->prompt;
        break;
    case Target::Kind::lists:
        map[QStringLiteral("kind")] = QStringLiteral("lists");
        break;
    case Target::Kind::window:
        map[QStringLiteral("kind")] = QStringLiteral("window");
        break;
    }
    return map;
}

LookController::LookController(look::TerminalLook& look, QObject* parent) : QObject(parent), look_(look) {
    connection_ = look_.changed.connect([this](look::TerminalLook::Field field) {
        // Counted before either signal goes out, so a handler that reads revision already sees the
        // new number.
        ++revision_;
        // Bindings on open are woken only when the open target is what changed; the general signal
        // follows in either case.
        if (field == look::TerminalLook::Field::open) {
            emit openChanged();
        }
        emit changed();
    });
}

LookController::~LookController() { look_.changed.disconnect(connection_); }

QVariantMap LookController::open() const { return mapFromTarget(look_.open()); }

bool LookController::isOpen(const QVariantMap& target) const {
    const auto wanted = targetFromMap(target);
    // Without the first test, a map that is no target would count as open whenever the menu is
    // closed, since two empty optionals compare equal.
    return wanted && look_.open() == wanted;
}

void LookController::toggle(const QVariantMap& target) {
    // A map that names no target is ignored here, whereas setOpen passes it on as "none".
    if (const auto wanted = targetFromMap(target)) {
        look_.toggle(*wanted);
    }
}

void LookController::dismiss(const QVariantMap& target) { terminallook::LookMenu::dismiss(look_, targetFromMap(target)); }

// A map with an unknown kind converts to no target, so it acts just as an empty one does.
void LookController::setOpen(const QVariantMap& target) { look_.setOpen(targetFromMap(target)); }

QVariantMap LookController::menuFor(const QVariantMap& target) const {
    // The missing target is passed on as it is, and an absent menu comes back to QML as an empty
    // map.
    const auto menu = terminallook::LookMenu::make(targetFromMap(target));
    if (!menu) {
        return {};
    }
    return {{QStringLiteral("editor"), QString::fromLatin1(editorName(menu->editor))},
            {QStringLiteral("id"), QString::fromStdString(menu->id)}};
}

void LookController::reload() { look_.reload(); }

} // namespace quillfen::terminalpane
