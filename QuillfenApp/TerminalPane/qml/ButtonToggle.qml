import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// qmllint disable deferred-property-id
// A toggle drawn as a small button: filled with the accent while on. The label is the
// children; a flip goes to edited(), and the owner writes it back into isOn.
T.AbstractButton {
    id: toggle
    property bool isOn
    property string help
    signal edited(bool turnedOn)
    default property alias label: slot.data

    leftPadding: 8
    rightPadding: 8
    implicitWidth: slot.childrenRect.width + leftPadding + rightPadding
    implicitHeight: 24
    Accessible.role: Accessible.CheckBox
    Accessible.checked: isOn
    onClicked: edited(!isOn)
    HelpTip {
        text: toggle.help
    }

    background: Rectangle {
        objectName: "toggleFill"
        radius: 6
        color: toggle.isOn ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.18)
                           : Kit.palette.secondaryFill
        border.color: toggle.isOn ? Kit.palette.accent : Kit.palette.edge
    }
    contentItem: Item {
        Item {
            id: slot
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
