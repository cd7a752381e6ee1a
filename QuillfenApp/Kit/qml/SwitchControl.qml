import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A small on/off switch; the title is its accessible name, not shown. A flip goes to
// edited(); the owner writes it back into isOn.
T.Switch {
    id: control
    property string title
    property bool isOn
    signal edited(bool turnedOn)

    checked: isOn
    padding: 0
    implicitWidth: 32
    implicitHeight: 18
    Accessible.name: title

    onToggled: {
        control.edited(checked);
        checked = Qt.binding(() => control.isOn);
    }

    indicator: Rectangle {
        objectName: "switchTrack"
        width: 32
        height: 18
        radius: 9
        color: control.checked ? Kit.palette.accent : Kit.palette.line
        Rectangle {
            objectName: "switchKnob"
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: "#FFFFFF"
            Behavior on x {
                enabled: Kit.durations[Kit.State] > 0
                MotionNumber { motion: Kit.State }
            }
        }
    }
    contentItem: Item {}

    PointingHand {}
}
