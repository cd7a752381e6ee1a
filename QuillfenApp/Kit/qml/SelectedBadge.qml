import QtQuick
import Quillfen.Kit

// The check badge of a selected tile: the check in onAccent on a filled accent circle,
// placed 5 right and 5 up of where it is put, so that in a corner it overhangs it.
// `shown` makes it come and go the shared way: growing from 0.6 as it fades in, only
// fading out.
Item {
    id: badge
    property bool shown: true
    implicitWidth: symbol.implicitWidth
    implicitHeight: symbol.implicitHeight
    width: implicitWidth
    height: implicitHeight
    transform: Translate { x: 5; y: -5 }
    visible: opacity > 0
    opacity: shown ? 1 : 0

    Behavior on opacity {
        enabled: Kit.durations[Kit.State] > 0
        MotionNumber { motion: Kit.State }
    }
    // Only on the way in: a badge that goes keeps its size while it fades.
    onShownChanged: if (shown && Kit.durations[Kit.State] > 0) grow.restart()
    MotionNumber {
        id: grow
        motion: Kit.State
        target: badge
        property: "scale"
        from: 0.6
        to: 1
    }

    Rectangle {
        objectName: "badgeBehind"
        anchors.centerIn: parent
        width: parent.width * 0.6
        height: width
        radius: width / 2
        color: Kit.palette.onAccent
    }
    Symbol {
        id: symbol
        objectName: "badgeSymbol"
        anchors.centerIn: parent
        name: "checkmark.circle.fill"
        pointSize: 15
        color: Kit.palette.accent
    }
}
