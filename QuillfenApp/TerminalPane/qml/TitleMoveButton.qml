import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// Moves a tab-title part past its shown neighbour; dimmed and inert without one.
CircleIconButton {
    id: button
    // {symbol, enabled, opacity, help, label} of the part's menu.
    property var move: ({})
    size: 11
    symbol: move.symbol ?? "arrow.left"
    enabled: move.enabled ?? false
    opacity: move.opacity ?? 0.35
    hoverEnabled: true
    Accessible.name: move.label ?? ""
    T.ToolTip.visible: hovered && (move.help ?? "") !== ""
    T.ToolTip.delay: 600
    T.ToolTip.text: move.help ?? ""
}
