import QtQuick
import Quillfen.Kit

// Over the page once the session is captured, while it is being kept.
Rectangle {
    color: Kit.palette.surface
    Accessible.role: Accessible.StaticText
    Accessible.name: "Signed in. Keeping the session in your keyring…"

    Column {
        anchors.centerIn: parent
        spacing: 10
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            // The mark in white on the green circle.
            Rectangle {
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 12
                color: "white"
            }
            Symbol {
                anchors.centerIn: parent
                name: "checkmark.circle.fill"
                pointSize: 40
                color: Kit.palette.dark ? "#30D158" : "#34C759"
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Signed in"
            font: Kit.semibold15
            color: Kit.palette.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Keeping the session in your keyring…"
            font: Kit.regular12
            color: Kit.palette.muted
        }
    }
}
