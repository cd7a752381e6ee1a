import QtQuick
import Quillfen.Kit

// A 2-point line of the page's loading progress: at least 5% of the width while shown.
Item {
    id: line
    property real value: 0
    property bool shown: false

    implicitHeight: 2
    opacity: shown ? 1 : 0
    Accessible.ignored: true
    Behavior on opacity {
        enabled: Kit.durations[Kit.State] > 0
        MotionNumber { motion: Kit.State }
    }

    Rectangle {
        objectName: "progressFill"
        height: parent.height
        width: parent.width * Math.max(line.value, 0.05)
        color: Kit.palette.accent
        Behavior on width {
            enabled: Kit.durations[Kit.Feedback] > 0
            MotionNumber { motion: Kit.Feedback }
        }
    }
}
