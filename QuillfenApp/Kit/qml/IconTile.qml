import QtQuick
import Quillfen.Kit

// The small rounded square that carries a symbol before a row or in a heading: its
// content (the children) centred in at least size × size, widened by `widen` each side.
Item {
    id: tile
    property real size: 28
    // Negative: 0.3 × size.
    property real cornerRadius: -1
    property real widen: 0
    default property alias content: slot.data
    readonly property real radius: cornerRadius >= 0 ? cornerRadius : 0.3 * size

    implicitWidth: Math.max(size, slot.width) + 2 * widen
    implicitHeight: Math.max(size, slot.height)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "iconTileFill"
        anchors.fill: parent
        radius: tile.radius
        color: Kit.palette.surfaceSoft
    }
    Item {
        id: slot
        width: childrenRect.width
        height: childrenRect.height
        anchors.centerIn: parent
    }
}
