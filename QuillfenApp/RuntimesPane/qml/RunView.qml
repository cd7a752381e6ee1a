import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The step a replacement is at: its title, its detail, and how far an install has got
// (or a bar that only says it is busy).
Column {
    id: view
    required property var step

    objectName: "runView"
    width: parent ? parent.width : implicitWidth
    spacing: 10
    Text {
        objectName: "stepTitle"
        width: view.width
        text: view.step.title ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Kit.semibold15
        color: Kit.palette.ink
    }
    Text {
        objectName: "stepDetail"
        width: view.width
        visible: (view.step.detail ?? "") !== ""
        text: view.step.detail ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Kit.regular12
        color: Kit.palette.muted
    }
    InstallProgressView {
        objectName: "stepProgress"
        visible: view.step.progress === true
        title: view.step.progressTitle ?? ""
        fraction: view.step.fraction ?? 0
        message: view.step.message ?? ""
        spoken: view.step.spoken ?? ""
    }
    // Busy without a measure: a band that sweeps the track while animations run.
    Rectangle {
        objectName: "stepBusy"
        visible: view.step.progress !== true
        width: view.width
        height: 6
        radius: 3
        clip: true
        color: Kit.palette.surfaceSoft
        Accessible.role: Accessible.ProgressBar
        Accessible.name: view.step.title ?? ""
        Rectangle {
            id: band
            width: parent.width / 3
            height: parent.height
            radius: 3
            color: Kit.palette.accent
            NumberAnimation on x {
                from: -band.width
                to: view.width
                duration: 1400
                loops: Animation.Infinite
                running: band.visible && !Kit.animationsOff
            }
        }
    }
}
