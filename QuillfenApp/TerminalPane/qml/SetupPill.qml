import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// Autocomplete's setup at a glance beside the Terminal heading; a click shows the Apps tab.
StatusPill {
    id: pill
    objectName: "setupPill"
    required property IntegrationController integration
    // {symbol, title, colour: "green" | "accent" | "orange" | "muted", help}
    readonly property var pillState: integration.pill
    signal open()

    symbol: pillState.symbol
    title: pillState.title
    color: pillState.colour === "green" ? (Kit.palette.dark ? "#30D158" : "#34C759")
         : pillState.colour === "orange" ? (Kit.palette.dark ? "#FF9F0A" : "#FF9500")
         : pillState.colour === "accent" ? Kit.palette.accent : Kit.palette.muted
    help: pillState.help
    onClicked: open()
}
