pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit

// A small progress spinner: eight spokes round a square, fading toward the leading one.
// It turns while shown unless animations are off; then it stands still, still drawn.
Item {
    id: spinner
    property real size: 16
    property color color: Kit.palette.muted

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Repeater {
        model: 8
        delegate: Rectangle {
            id: spoke
            required property int index
            x: (spinner.size - width) / 2
            y: 0
            width: Math.max(1.5, spinner.size / 8)
            height: spinner.size * 5 / 16
            radius: width / 2
            color: spinner.color
            opacity: 0.25 + 0.75 * spoke.index / 7
            transform: Rotation {
                origin.x: spoke.width / 2
                origin.y: spinner.size / 2
                angle: spoke.index * 45
            }
        }
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: spinner.visible && !Kit.animationsOff
    }
}
