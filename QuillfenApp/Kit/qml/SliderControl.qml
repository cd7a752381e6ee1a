import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A number in a range on a 150-wide slider whose writes are snapped to whole steps from
// zero, beside a read-out of value × factor with the unit, or, typeable, a number field
// (clamped, not snapped). Values go to edited(); the owner writes them back into `value`.
Row {
    id: control
    property string title
    property real value
    property real lowerBound: 0
    property real upperBound: 1
    property real step: 1
    property string unit
    property real factor: 1
    property bool typeable: false
    signal edited(real newValue)

    spacing: 10

    T.Slider {
        id: slider
        objectName: "slider"
        anchors.verticalCenter: parent.verticalCenter
        width: 150
        implicitHeight: 20
        from: control.lowerBound
        to: control.upperBound
        stepSize: control.step
        value: control.value
        Accessible.name: control.title
        // The thumb shows the stored value, not where the pointer is.
        readonly property real shownPosition: to > from ? Math.max(0, Math.min(1, (control.value - from) / (to - from))) : 0

        onMoved: {
            control.edited(ValueEditing.snapped(value, control.step));
            // Keys step from the stored value too.
            value = Qt.binding(() => control.value);
        }

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 4
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Kit.palette.line
            }
            Rectangle {
                width: slider.handle.x + slider.handle.width / 2 - slider.leftPadding
                height: parent.height
                radius: 2
                color: Kit.palette.accent
            }
        }

        handle: Rectangle {
            objectName: "sliderHandle"
            x: slider.leftPadding + slider.shownPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: 16
            height: 16
            radius: 8
            color: "#FFFFFF"
            border.width: 1
            border.color: Kit.palette.edge
        }
    }

    NumberField {
        objectName: "sliderField"
        anchors.verticalCenter: parent.verticalCenter
        visible: control.typeable
        title: control.title
        value: control.value
        lowerBound: control.lowerBound
        upperBound: control.upperBound
        unit: control.unit
        onEdited: newValue => control.edited(newValue)
    }

    Text {
        objectName: "readout"
        anchors.verticalCenter: parent.verticalCenter
        visible: !control.typeable
        width: 48
        horizontalAlignment: Text.AlignRight
        text: ValueEditing.readout(control.value, control.factor, control.unit)
        font: Kit.regular12
        color: Kit.palette.muted
    }
}
