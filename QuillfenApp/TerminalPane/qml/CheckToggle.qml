import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A checkbox with its label after it; a flip goes to edited(), and the owner writes it
// back into isOn.
T.AbstractButton {
    id: box
    property bool isOn
    signal edited(bool turnedOn)

    implicitWidth: mark.width + 6 + caption.implicitWidth
    implicitHeight: Math.max(mark.height, caption.implicitHeight)
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: isOn
    onClicked: edited(!isOn)

    Rectangle {
        id: mark
        objectName: "checkMark"
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 4
        color: box.isOn ? Kit.palette.accent : Kit.palette.secondaryFill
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
        id: caption
        x: mark.width + 6
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        font: Kit.regular12
        color: Kit.palette.ink
    }
}
