import QtQuick
import Quillfen.Kit

// A menu row: a muted caption beside a switch. The switch's title is what assistive
// technologies announce; a flip goes to edited(), and the owner writes it back into isOn.
Row {
    id: row
    property string caption
    property string title
    property bool isOn
    signal edited(bool turnedOn)

    spacing: 6

    Text {
        objectName: "switchCaption"
        anchors.verticalCenter: parent.verticalCenter
        text: row.caption
        font: Kit.regular12
        color: Kit.palette.muted
        Accessible.ignored: true
    }
    SwitchControl {
        objectName: "menuSwitch"
        anchors.verticalCenter: parent.verticalCenter
        title: row.title
        isOn: row.isOn
        onEdited: turnedOn => row.edited(turnedOn)
    }
}
