import QtQuick
import Quillfen.Kit

// The chevron of a foldable section's header: right when folded, down when open. It has
// no animation of its own: it turns over `duration` ms, the length of the change that
// opened or folded the section (the FoldState's), or jumps when that is 0.
Item {
    id: chevron
    property bool isOpen: false
    property int duration: 0
    implicitWidth: 16
    implicitHeight: 16
    width: 16
    height: 16

    Symbol {
        objectName: "chevronSymbol"
        anchors.centerIn: parent
        name: "chevron.right"
        pointSize: 11
        weight: Font.Bold
        color: Kit.palette.muted
        rotation: chevron.isOpen ? 90 : 0
        Behavior on rotation {
            enabled: chevron.duration > 0
            NumberAnimation { duration: chevron.duration; easing.type: Easing.OutCubic }
        }
    }
}
