import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The top bar's runtimes status: the helper missing, an install's percentage, looking,
// nothing installed, or the count of versions. A click opens the Languages tab.
StatusPill {
    id: pill
    required property RuntimesPaneController runtimes
    signal opened()
    readonly property var look: runtimes.pill

    objectName: "runtimesPill"
    symbol: look.symbol
    title: look.title
    help: "Show the languages"
    color: look.color === "red" ? (Kit.palette.dark ? "#FF453A" : "#FF3B30")
        : look.color === "green" ? (Kit.palette.dark ? "#30D158" : "#34C759")
        : look.color === "accent" ? Kit.palette.accent : Kit.palette.muted
    onClicked: {
        runtimes.openFromPill();
        pill.opened();
    }
}
