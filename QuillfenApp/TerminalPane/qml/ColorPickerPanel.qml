import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The picker: a saturation and brightness field, a hue track, an opacity track when
// asked for, and the hex field. Every edit goes to picked() at once.
Column {
    id: panel
    property string title
    property color startColor
    property bool supportsOpacity: false
    signal picked(color newColor)

    readonly property ColorPickerModel model: ColorPickerModel {
        onPicked: colour => panel.picked(colour)
    }
    Component.onCompleted: model.open(startColor, supportsOpacity)

    width: 272
    padding: 16
    spacing: 12
    readonly property real inner: 240

    Text {
        text: panel.title
        font: Kit.semibold13
        color: Kit.palette.ink
    }
    Item {
        id: field
        objectName: "saturationBrightness"
        width: panel.inner
        height: 160
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: panel.model.pureHue
            Rectangle {
                anchors.fill: parent
                radius: 8
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "white" }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                    GradientStop { position: 1; color: "black" }
                }
                border.width: 1
                border.color: Qt.rgba(Kit.palette.ink.r, Kit.palette.ink.g, Kit.palette.ink.b, 0.2)
            }
        }
        ColorKnob {
            objectName: "fieldKnob"
            x: field.width * panel.model.saturation - 8
            y: field.height * (1 - panel.model.brightness) - 8
            fill: Qt.rgba(panel.model.color.r, panel.model.color.g, panel.model.color.b, 1)
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: mouse => panel.model.dragField(mouse.x, mouse.y, field.width, field.height)
            onPositionChanged: mouse => panel.model.dragField(mouse.x, mouse.y, field.width, field.height)
        }
        Accessible.role: Accessible.Slider
        Accessible.name: "Saturation"
    }
    ColorTrack {
        objectName: "hueTrack"
        title: "Hue"
        width: panel.inner
        value: panel.model.hue
        knobColor: panel.model.pureHue
        onDragged: x => panel.model.dragHue(x, width)
        onStepped: v => panel.model.setHue(v)
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#FF0000" }
                GradientStop { position: 1 / 6; color: "#FFFF00" }
                GradientStop { position: 2 / 6; color: "#00FF00" }
                GradientStop { position: 3 / 6; color: "#00FFFF" }
                GradientStop { position: 4 / 6; color: "#0000FF" }
                GradientStop { position: 5 / 6; color: "#FF00FF" }
                GradientStop { position: 1; color: "#FF0000" }
            }
        }
    }
    ColorTrack {
        objectName: "opacityTrack"
        visible: panel.supportsOpacity
        title: "Opacity"
        width: panel.inner
        value: panel.model.alpha
        knobColor: Qt.rgba(panel.model.color.r, panel.model.color.g, panel.model.color.b, 1)
        onDragged: x => panel.model.dragAlpha(x, width)
        onStepped: v => panel.model.setAlpha(v)
        Checkerboard {
            anchors.fill: parent
            radius: 8
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(panel.model.color.r, panel.model.color.g, panel.model.color.b, 0) }
                GradientStop { position: 1; color: Qt.rgba(panel.model.color.r, panel.model.color.g, panel.model.color.b, 1) }
            }
        }
    }
    Row {
        spacing: 8
        width: panel.inner
        Item {
            width: 44
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            Checkerboard {
                anchors.fill: parent
                radius: 6
                visible: panel.supportsOpacity
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: panel.model.color
                border.width: 1
                border.color: Qt.rgba(Kit.palette.ink.r, Kit.palette.ink.g, Kit.palette.ink.b, 0.25)
            }
        }
        RoundedField {
            id: hexField
            objectName: "hexField"
            width: 92
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: "#RRGGBB"
            font.family: "monospace"
            font.pixelSize: 12
            Accessible.name: "Hex color"
            text: panel.model.hex
            onTextEdited: panel.model.typeHex(text)
        }
        Text {
            objectName: "opacityText"
            visible: panel.supportsOpacity
            anchors.verticalCenter: parent.verticalCenter
            text: panel.model.percentText
            font: Kit.regular12
            color: Kit.palette.muted
        }
    }
}
