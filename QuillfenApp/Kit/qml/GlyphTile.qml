import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// One clickable 38 × 38 glyph tile: its label (the children, drawn in `tint`) on a
// rounded square, in the accent while selected. `help` is its tooltip and spoken name.
T.AbstractButton {
    id: tile
    property bool selected: false
    property string help
    default property alias label: slot.data
    readonly property color tint: selected ? Kit.palette.accent : Kit.palette.ink

    implicitWidth: 38
    implicitHeight: 38
    padding: 0
    hoverEnabled: true

    Accessible.name: help
    Accessible.selected: selected

    background: Rectangle {
        objectName: "glyphTileFill"
        radius: 8
        color: tile.selected ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, Kit.palette.accent.a * 0.18)
                             : Kit.palette.surfaceSoft
    }
    // A child of the button itself, not its deferred contentItem, so the slot keeps its id.
    Item {
        id: slot
        width: childrenRect.width
        height: childrenRect.height
        anchors.centerIn: parent
    }

    T.ToolTip {
        objectName: "glyphTileHelp"
        parent: tile
        visible: tile.hovered && tile.help.length > 0
        delay: 700
        y: tile.height + 4
        padding: 5
        contentItem: Text {
            text: tile.help
            font: Kit.regular12
            color: Kit.palette.ink
        }
        background: Rectangle {
            radius: 5
            color: Kit.palette.surface
            border.color: Kit.palette.edge
        }
    }
}
