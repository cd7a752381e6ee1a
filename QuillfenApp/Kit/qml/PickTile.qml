import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A clickable tile of a choice grid: the thumbnail (the children), clipped to a rounded
// rectangle with an inside border, over its caption; selected, an accent border and the
// check badge.
T.AbstractButton {
    id: tile
    property string title
    property string symbol
    // Negative: the thumbnail's own height.
    property real thumbHeight: -1
    property bool isSelected: false
    // The frame's corners; a thumbnail that paints to its edges rounds itself to them.
    readonly property real cornerRadius: 14
    property string spokenTitle
    // Shown on hover and given to screen readers.
    property string help
    default property alias thumb: thumbSlot.data
    readonly property bool hovering: hand.hovered

    padding: 0
    implicitWidth: Math.max(thumbSlot.childrenRect.width, caption.implicitWidth)
    implicitHeight: frame.height + 8 + caption.implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: spokenTitle.length > 0 ? spokenTitle : title
    Accessible.selected: isSelected
    HelpTip {
        text: tile.help
    }

    // Children of the button itself, not its deferred contentItem, so the slots keep ids.
    Item {
        anchors.fill: parent
        Item {
            id: frame
            objectName: "pickThumb"
            width: tile.width
            height: tile.thumbHeight >= 0 ? tile.thumbHeight : thumbSlot.childrenRect.height
            clip: true

            Item {
                id: thumbSlot
                width: parent.width
                height: parent.height
            }
        }
        Rectangle {
            objectName: "pickBorder"
            anchors.fill: frame
            radius: tile.cornerRadius
            color: "transparent"
            border.width: tile.isSelected ? 2 : 1
            border.color: tile.isSelected ? Kit.palette.accent
                        : tile.hovering ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, Kit.palette.accent.a * 0.45)
                        : Kit.palette.edge
            Behavior on border.color {
                enabled: Kit.durations[Kit.Feedback] > 0
                MotionColor { motion: Kit.Feedback }
            }
        }
        SelectedBadge {
            objectName: "pickBadge"
            anchors.top: frame.top
            anchors.right: frame.right
            shown: tile.isSelected
        }
        Row {
            id: caption
            objectName: "pickCaption"
            y: frame.height + 8
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            readonly property color tint: tile.isSelected || tile.hovering ? Kit.palette.ink : Kit.palette.muted
            Symbol {
                objectName: "pickSymbol"
                visible: tile.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: tile.symbol.length > 0 ? tile.symbol : "checkmark"
                pointSize: 12
                weight: tile.isSelected ? Font.DemiBold : Font.Medium
                color: caption.tint
            }
            Text {
                objectName: "pickTitle"
                text: tile.title
                font.pixelSize: 12
                font.weight: tile.isSelected ? Font.DemiBold : Font.Medium
                color: caption.tint
                Behavior on color {
                    enabled: Kit.durations[Kit.Feedback] > 0
                    MotionColor { motion: Kit.Feedback }
                }
            }
        }
    }

    HoverHandler { id: hand }
}
