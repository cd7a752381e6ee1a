import QtQuick
import Quillfen.UI.Qt

// One key as a keycap, with what it does.
Row {
    id: hint
    required property PopupViewState popup
    required property string keys
    property string label
    readonly property real footerSize: Math.round(0.85 * popup.fontSize)

    spacing: 4
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: keyText.implicitWidth + 8
        height: keyText.implicitHeight + 2
        radius: 3
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(hint.popup.descriptionColor.r, hint.popup.descriptionColor.g,
                              hint.popup.descriptionColor.b, hint.popup.descriptionColor.a * 0.45)
        Text {
            id: keyText
            anchors.centerIn: parent
            text: hint.keys
            textFormat: Text.PlainText
            font.family: hint.popup.systemFamily
            font.pixelSize: hint.footerSize - 1
            font.weight: Font.Medium
            color: hint.popup.descriptionColor
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: hint.label !== ""
        text: hint.label
        textFormat: Text.PlainText
        font.family: hint.popup.systemFamily
        font.pixelSize: hint.footerSize
        color: hint.popup.descriptionColor
    }
}
