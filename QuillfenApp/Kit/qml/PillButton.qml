import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// The text button of the settings window: a capsule, prominent (the accent gradient),
// secondary (soft fill, shadow and edge) or destructive (the red gradient).
T.Button {
    id: button
    enum Kind { Prominent, Secondary, Destructive }
    property int kind: PillButton.Kind.Secondary

    readonly property bool gradientFill: kind !== PillButton.Kind.Secondary
    readonly property color topColor: kind === PillButton.Kind.Destructive ? Kit.palette.destructiveTop : Kit.palette.buttonTop
    readonly property color bottomColor: kind === PillButton.Kind.Destructive ? Kit.palette.destructiveBottom : Kit.palette.buttonBottom

    leftPadding: 16
    rightPadding: 16
    topPadding: 7
    bottomPadding: 7
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.45
    scale: pressed ? 0.97 : 1
    font: Kit.semibold13

    Behavior on scale {
        enabled: Kit.durations[Kit.Feedback] > 0
        MotionNumber { motion: Kit.Feedback }
    }

    contentItem: Text {
        objectName: "pillLabel"
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.kind === PillButton.Kind.Prominent ? Kit.palette.onAccent
             : button.kind === PillButton.Kind.Secondary ? Kit.palette.ink : "#FFFFFF"
    }

    background: Item {
        SurfacePainter {
            objectName: "pillShadow"
            part: SurfacePainter.Background
            anchors.fill: parent
            anchors.margins: -shadowMargin
            visible: !button.gradientFill
            cornerRadius: height / 2
            fill: Kit.palette.secondaryFill
            shadowColor: Kit.palette.shadow
            shadowBlur: 6
            shadowOffset: 2
        }
        Rectangle {
            objectName: "pillFill"
            anchors.fill: parent
            visible: button.gradientFill
            radius: height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: button.topColor }
                GradientStop { position: 1; color: button.bottomColor }
            }
        }
        Rectangle {
            objectName: "pillEdge"
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: button.gradientFill ? Qt.rgba(1, 1, 1, 0.25) : Kit.palette.edge
        }
    }

    PointingHand {}
}
