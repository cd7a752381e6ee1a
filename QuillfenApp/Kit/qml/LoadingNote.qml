import QtQuick
import Quillfen.Kit

// A small spinner beside a muted text, announced as one element.
Row {
    id: note
    property string text
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Item {
        id: spinner
        objectName: "loadingSpinner"
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        Accessible.ignored: true
        Repeater {
            model: 8
            // Eight spokes round the 16-point square, fading toward the leading one.
            delegate: Rectangle {
                id: spoke
                required property int index
                x: 7
                y: 0
                width: 2
                height: 5
                radius: 1
                color: Kit.palette.muted
                opacity: 0.25 + 0.75 * spoke.index / 7
                transform: Rotation {
                    origin.x: 1
                    origin.y: 8
                    angle: spoke.index * 45
                }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: note.visible && !Kit.animationsOff
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: note.text
        textFormat: Text.PlainText
        font: Kit.regular12
        color: Kit.palette.muted
        Accessible.ignored: true
    }
}
