import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A small round button showing one symbol at `size` points, semibold, in ink; the circle
// stays 24 across whatever the size.
T.Button {
    id: button
    property string symbol
    property real size: 12

    padding: 0
    implicitWidth: 24
    implicitHeight: 24
    width: 24
    height: 24

    background: Rectangle {
        objectName: "circleFill"
        radius: 12
        color: Kit.palette.secondaryFill
        border.width: 1
        border.color: Kit.palette.edge
    }

    contentItem: Item {
        Symbol {
            objectName: "circleSymbol"
            anchors.centerIn: parent
            name: button.symbol
            pointSize: button.size
            weight: Font.DemiBold
            color: Kit.palette.ink
        }
    }
}
