import QtQuick
import Quillfen.Kit

// Why the app cannot start, with one button; closing the window is the same as OK.
Window {
    id: alert
    required property string message
    required property string informative

    title: message
    flags: Qt.Dialog
    width: 400
    height: body.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: Kit.palette.paper

    Column {
        id: body
        x: 20
        y: 20
        width: alert.width - 40
        spacing: 12

        Text {
            objectName: "alertMessage"
            width: parent.width
            text: alert.message
            textFormat: Text.PlainText
            font: Kit.semibold15
            color: Kit.palette.ink
        }
        Text {
            objectName: "alertInformative"
            width: parent.width
            text: alert.informative
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Kit.regular12
            color: Kit.palette.ink
        }
        PillButton {
            objectName: "alertOK"
            anchors.right: parent.right
            text: "OK"
            kind: PillButton.Kind.Prominent
            onClicked: alert.close()
        }
    }

    Shortcut { sequences: ["Return", "Enter", "Esc"]; onActivated: alert.close() }
}
