import QtQuick
import Quillfen.Kit

// An install under way: the bar and the step's sentence. Read out as one element with
// its percentage.
Column {
    id: view
    property string title
    property real fraction: 0
    property string message
    property string spoken

    width: parent ? parent.width : implicitWidth
    spacing: 6
    topPadding: 4
    bottomPadding: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Installing " + title
    Accessible.description: spoken

    Rectangle {
        objectName: "progressTrack"
        width: view.width
        height: 6
        radius: 3
        color: Kit.palette.surfaceSoft
        Rectangle {
            objectName: "progressBar"
            height: parent.height
            radius: 3
            width: parent.width * Math.max(0, Math.min(1, view.fraction))
            color: Kit.palette.accent
            Behavior on width {
                enabled: Kit.durations[Kit.State] > 0
                MotionNumber { motion: Kit.State }
            }
        }
    }
    Text {
        objectName: "progressMessage"
        width: view.width
        text: view.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Kit.regular12
        color: Kit.palette.muted
    }
}
