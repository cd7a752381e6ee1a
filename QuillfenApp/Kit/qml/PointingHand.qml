import QtQuick

// Over a clickable view: the pointing-hand cursor while the pointer is inside, and
// hovered(inside) on entering and leaving. Disabled, it does neither.
HoverHandler {
    id: hand
    signal hoverChanged(bool inside)
    cursorShape: Qt.PointingHandCursor
    onHoveredChanged: hand.hoverChanged(hand.hovered)
}
