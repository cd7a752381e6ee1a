import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A capsule naming one part of a preview: a colour dot (when `color` is not clear), the
// title, muted while the part is off, and the accent while its menu is open or hovered.
T.AbstractButton {
    id: chip
    property string title
    property color color: "transparent"
    property bool isOn: true
    property bool isOpen: false
    readonly property bool hovering: hand.hovered
    // Hovered and not open: the hover look replaces the resting one.
    readonly property bool hoverLook: hovering && !isOpen

    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    Accessible.name: isOn ? title : title + qsTr(", not shown")
    Accessible.description: qsTr("Opens its settings")

    contentItem: Row {
        spacing: 6
        Rectangle {
            objectName: "chipDot"
            visible: chip.color.a > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: chip.color
            border.color: Kit.palette.edge
            opacity: chip.isOn ? 1 : 0.4
            Behavior on opacity {
                enabled: Kit.durations[Kit.State] > 0
                MotionNumber { motion: Kit.State }
            }
        }
        Text {
            objectName: "chipTitle"
            text: chip.title
            font.pixelSize: 12
            font.weight: Font.Medium
            color: chip.isOn ? Kit.palette.ink : Kit.palette.muted
            Behavior on color {
                enabled: Kit.durations[Kit.State] > 0
                MotionColor { motion: Kit.State }
            }
        }
    }

    // The resting (or open) look and the hover look cross-fade: the state spring moves
    // the first between open and not, the feedback spring swaps the two.
    background: Item {
        Rectangle {
            objectName: "chipFill"
            anchors.fill: parent
            radius: height / 2
            color: chip.isOpen ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, Kit.palette.accent.a * 0.18)
                               : Kit.palette.secondaryFill
            border.color: chip.isOpen ? Kit.palette.accent : Kit.palette.edge
            opacity: chip.hoverLook ? 0 : 1
            Behavior on color {
                enabled: Kit.durations[Kit.State] > 0
                MotionColor { motion: Kit.State }
            }
            Behavior on opacity {
                enabled: Kit.durations[Kit.Feedback] > 0
                MotionNumber { motion: Kit.Feedback }
            }
        }
        Rectangle {
            objectName: "chipHoverFill"
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, Kit.palette.accent.a * 0.08)
            border.color: Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, Kit.palette.accent.a * 0.45)
            opacity: chip.hoverLook ? 1 : 0
            Behavior on opacity {
                enabled: Kit.durations[Kit.Feedback] > 0
                MotionNumber { motion: Kit.Feedback }
            }
        }
    }

    HoverHandler { id: hand }
}
