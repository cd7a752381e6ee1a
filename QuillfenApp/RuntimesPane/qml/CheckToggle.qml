import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A checkbox with its label (the children) beside it. A click goes to edited(); the
// owner writes the new state back into isOn.
T.CheckBox {
    id: box
    property bool isOn: false
    default property alias label: labelRow.data
    signal edited(bool on)

    checked: isOn
    padding: 0
    spacing: 8
    implicitWidth: indicator.width + spacing + labelRow.implicitWidth
    implicitHeight: Math.max(indicator.height, labelRow.implicitHeight)
    opacity: enabled ? 1 : 0.55

    onToggled: {
        box.edited(checked);
        checked = Qt.binding(() => box.isOn);
    }

    indicator: Rectangle {
        objectName: "checkBox"
        x: 0
        y: (box.height - height) / 2
        width: 14
        height: 14
        radius: 4
        color: box.checked ? Kit.palette.accent : Kit.palette.surfaceSoft
        border.width: 1
        border.color: box.checked ? Kit.palette.accent : Kit.palette.edge
        Symbol {
            anchors.centerIn: parent
            visible: box.checked
            name: "checkmark"
            pointSize: 9
            weight: Font.Bold
            color: Kit.palette.onAccent
        }
    }
    contentItem: Item {
        implicitWidth: labelRow.implicitWidth
        implicitHeight: labelRow.implicitHeight
        Row {
            id: labelRow
            x: box.indicator.width + box.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
    PointingHand {}
}
