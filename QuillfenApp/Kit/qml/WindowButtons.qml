import QtQuick

// The minimise, maximise and close buttons at the right of a title bar as desktops on
// this system draw them: flat marks in the title's ink, the close one on a soft disc.
Row {
    id: buttons
    property color ink: "#3D3D3D"
    spacing: 6

    Item {
        objectName: "minimiseMark"
        width: 16
        height: 16
        Rectangle { anchors.centerIn: parent; anchors.verticalCenterOffset: 3; width: 8; height: 1.5; color: buttons.ink }
    }
    Item {
        objectName: "maximiseMark"
        width: 16
        height: 16
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            color: "transparent"
            border.width: 1.5
            border.color: buttons.ink
        }
    }
    Rectangle {
        objectName: "closeMark"
        width: 16
        height: 16
        radius: 8
        color: Qt.rgba(buttons.ink.r, buttons.ink.g, buttons.ink.b, 0.14)
        Rectangle { anchors.centerIn: parent; width: 8; height: 1.5; rotation: 45; antialiasing: true; color: buttons.ink }
        Rectangle { anchors.centerIn: parent; width: 8; height: 1.5; rotation: -45; antialiasing: true; color: buttons.ink }
    }
}
