import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// One version another manager holds: its tick (only a version Quillfen can install can
// be changed), the request it stands for, its default tag, and whether it can be had.
Column {
    id: row
    required property var version
    signal edited(bool checked)

    objectName: "checkRow-" + version.name
    width: parent ? parent.width : implicitWidth
    spacing: 2
    topPadding: 5
    bottomPadding: 5

    Item {
        width: row.width
        height: Math.max(toggle.implicitHeight, status.implicitHeight)
        CheckToggle {
            id: toggle
            objectName: "versionCheck"
            anchors.verticalCenter: parent.verticalCenter
            isOn: row.version.checked
            enabled: row.version.enabled
            Accessible.name: row.version.label
            Accessible.description: row.version.hint
            onEdited: on => row.edited(on)
            Text {
                objectName: "versionName"
                anchors.verticalCenter: parent.verticalCenter
                text: row.version.name
                textFormat: Text.PlainText
                font: Kit.medium13
                color: row.version.muted ? Kit.palette.muted : Kit.palette.ink
            }
            Text {
                objectName: "versionRequest"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.version.request !== ""
                text: row.version.request
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.muted
            }
            VersionTag {
                objectName: "defaultTag"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.version.isDefault
                text: "Default"
                prominent: true
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Spinner {
                objectName: "checkingSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.version.checking
                size: 12
                Accessible.ignored: true
            }
            Text {
                id: status
                objectName: "versionStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: row.version.status
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.muted
                Accessible.ignored: true
            }
        }
    }
    Note {
        objectName: "versionNote"
        visible: row.version.note !== ""
        x: 22
        width: row.width - 22
        text: row.version.note
        Accessible.ignored: true
    }
}
