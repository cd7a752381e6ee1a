import QtQuick
import Quillfen.Kit

// A checkbox with its label beside it: `text`, or items of the owner's (the children). A
// click or Space goes to edited(); the owner writes the new state back into isOn.
Item {
    id: box
    property bool isOn: false
    readonly property bool checked: isOn
    property string text
    default property alias label: labelRow.data
    signal edited(bool on)

    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(content.implicitHeight, 16)
    opacity: enabled ? 1 : 0.55
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.onToggleAction: box.edited(!box.isOn)
    Keys.onSpacePressed: box.edited(!box.isOn)

    // The row leaves out the caption or the label row while it is empty.
    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            objectName: "checkBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 4
            color: box.isOn ? Kit.palette.accent : Kit.palette.surfaceSoft
            border.width: 1
            border.color: box.isOn ? Kit.palette.accent : Kit.palette.edge
            Symbol {
                anchors.centerIn: parent
                visible: box.isOn
                name: "checkmark"
                pointSize: 9
                weight: Font.Bold
                color: Kit.palette.onAccent
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: box.text !== ""
            text: box.text
            textFormat: Text.PlainText
            font: Kit.regular12
            color: Kit.palette.ink
        }
        Row {
            id: labelRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
    TapHandler { onTapped: box.edited(!box.isOn) }
    PointingHand {}
}
