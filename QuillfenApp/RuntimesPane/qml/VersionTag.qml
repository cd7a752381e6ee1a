import QtQuick
import Quillfen.Kit

// A small capsule label: "Default" in the accent, an LTS name quietly.
Rectangle {
    id: tag
    property string text
    property bool prominent: false

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: prominent ? Qt.rgba(Kit.palette.accent.r, Kit.palette.accent.g, Kit.palette.accent.b, 0.14)
                     : Kit.palette.surfaceSoft
    Text {
        id: label
        objectName: "tagText"
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: tag.prominent ? Kit.palette.accent : Kit.palette.muted
    }
}
