import QtQuick

// The round knob of the picker's field and tracks.
Rectangle {
    property alias fill: knob.color
    width: 16
    height: 16
    radius: 8
    color: "white"
    border.width: 0.5
    border.color: Qt.rgba(0, 0, 0, 0.35)
    Rectangle {
        id: knob
        anchors.fill: parent
        anchors.margins: 2
        radius: width / 2
    }
}
