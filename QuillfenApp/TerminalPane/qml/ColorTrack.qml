import QtQuick
import Quillfen.Kit

// A 16-point track with a knob whose centre follows the pointer; the owner turns the
// pointer's x into a value.
Item {
    id: track
    property string title
    property real value
    property color knobColor
    default property alias fill: fillSlot.data
    signal dragged(real x)
    signal stepped(real value)

    height: 16
    readonly property real usable: Math.max(width - 16, 1)
    Accessible.role: Accessible.Slider
    Accessible.name: title

    Item {
        id: fillSlot
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Kit.palette.ink.r, Kit.palette.ink.g, Kit.palette.ink.b, 0.2)
    }
    ColorKnob {
        objectName: "trackKnob"
        x: track.usable * track.value
        fill: track.knobColor
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => track.dragged(mouse.x)
        onPositionChanged: mouse => track.dragged(mouse.x)
    }
    Keys.onLeftPressed: track.stepped(Math.max(0, track.value - 0.01))
    Keys.onRightPressed: track.stepped(Math.min(1, track.value + 0.01))
}
