import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// One published release: version, LTS tag, date, and "Installed" or "Install".
Item {
    id: row
    required property var release
    property bool busy: false
    signal install()

    objectName: "releaseRow-" + release.version
    implicitHeight: Math.max(left.implicitHeight, right.implicitHeight) + 12

    Row {
        id: left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        TextEdit {
            anchors.verticalCenter: parent.verticalCenter
            text: row.release.version
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            font: Kit.medium13
            color: Kit.palette.ink
        }
        VersionTag {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.release.lts !== ""
            text: row.release.lts
        }
    }
    Row {
        id: right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.release.date !== ""
            text: row.release.date
            textFormat: Text.PlainText
            font: Kit.regular12
            color: Kit.palette.muted
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(84, row.release.installed ? installedLabel.implicitWidth : installButton.implicitWidth)
            height: Math.max(installedLabel.implicitHeight, installButton.implicitHeight)
            Row {
                id: installedLabel
                objectName: "installedLabel"
                visible: row.release.installed
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    pointSize: 12
                    color: Kit.palette.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Installed"
                    font: Kit.regular12
                    color: Kit.palette.muted
                }
            }
            PillButton {
                id: installButton
                objectName: "installButton"
                visible: !row.release.installed
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                enabled: !row.busy
                text: "Install"
                Accessible.name: row.release.installLabel
                // Disabled buttons take no hover: the reason shows on the row's area.
                T.ToolTip.visible: busyHover.hovered && row.busy
                T.ToolTip.text: "Wait for the install under way to finish."
                HoverHandler { id: busyHover }
                onClicked: row.install()
            }
        }
    }
}
