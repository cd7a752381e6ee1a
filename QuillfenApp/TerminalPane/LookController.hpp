#pragma once
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "QuillfenLook/TerminalLook.hpp"
#include "platform/ChangeSignal.hpp"

namespace quillfen::terminalpane {

// A look target as QML passes it: {kind: "part" | "titlePart" | "titleBar" | "command" |
// "lists" | "window", id, anchor: "prompt" | "title" | "list", line, prompt}. An empty
// map is no target; a map naming no known kind is none either.
std::optional<look::TerminalLook::Target> targetFromMap(const QVariantMap& map);
QVariantMap mapFromTarget(const std::optional<look::TerminalLook::Target>& target);

// The shared terminal look for the Terminal section's views: which look-menu target is
// open, and a change count every page can bind to. Pages keep their own controllers over
// `model()` for what they show.
class LookController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Terminal section")
    // The open target, or an empty map.
    Q_PROPERTY(QVariantMap open READ open NOTIFY openChanged)
    // Grows by one on every change of the model, whatever changed.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit LookController(look::TerminalLook& look, QObject* parent = nullptr);
    ~LookController() override;

    look::TerminalLook& model() const { return look_; }
    QVariantMap open() const;
    int revision() const { return revision_; }

    Q_INVOKABLE bool isOpen(const QVariantMap& target) const;
    // Opens the menu on the target, or closes it when it is open there already.
    Q_INVOKABLE void toggle(const QVariantMap& target);
    // A pop-over went away: closes its target only while it is the open one.
    Q_INVOKABLE void dismiss(const QVariantMap& target);
    // Sets the open target outright; an empty map closes the menu.
    Q_INVOKABLE void setOpen(const QVariantMap& target);
    // The editor a target shows: {editor: "symbol" | "part" | "titlePart" | "titleBar" |
    // "command" | "lists" | "window", id}; an empty map without a target.
    Q_INVOKABLE QVariantMap menuFor(const QVariantMap& target) const;
    // Reads everything again from the stores.
    Q_INVOKABLE void reload();

signals:
    void openChanged();
    void changed();

private:
    look::TerminalLook& look_;
    int revision_ = 0;
    platform::ChangeSignal<look::TerminalLook::Field>::Id connection_ = 0;
};

} // namespace quillfen::terminalpane
