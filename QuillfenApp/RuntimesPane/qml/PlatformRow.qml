import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// A platform the Xcode can still get: its name, "Install", the install under way and its
// last failure.
Column {
    id: row
    required property RuntimesPaneController runtimes
    required property string xcode
    required property var platform

    objectName: "platformRow-" + platform.name
    width: parent ? parent.width : implicitWidth
    spacing: 4
    topPadding: 6
    bottomPadding: 6

    Item {
        width: row.width
        height: install.implicitHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.platform.name
            textFormat: Text.PlainText
            font: Kit.medium13
            color: Kit.palette.ink
        }
        PillButton {
            id: install
            objectName: "installPlatform"
            anchors.right: parent.right
            enabled: !row.platform.installing
            text: "Install"
            Accessible.name: row.platform.installLabel
            onClicked: row.runtimes.installPlatform(row.platform.name, row.xcode)
        }
    }
    InstallProgressView {
        objectName: "platformProgress"
        visible: row.platform.installing
        title: row.platform.name
        fraction: row.platform.fraction ?? 0
        message: row.platform.message ?? ""
        spoken: row.platform.spoken ?? ""
    }
    FailureNote {
        objectName: "installFailure"
        visible: row.platform.error !== ""
        title: row.platform.errorTitle
        detail: row.platform.error
        collapsed: true
        canRetry: true
        onRetry: row.runtimes.installPlatform(row.platform.name, row.xcode)
    }
}
