import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// One installed simulator runtime: its name, version and build, its size or state, and
// its removal after an inline confirmation.
Column {
    id: row
    required property RuntimesPaneController runtimes
    required property string xcode
    required property var runtime
    property bool confirming: false

    objectName: "runtimeRow-" + runtime.title
    width: parent ? parent.width : implicitWidth
    spacing: 4
    topPadding: 5
    bottomPadding: 5

    Item {
        width: row.width
        height: Math.max(line.implicitHeight, trailing.implicitHeight)
        Row {
            id: line
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                objectName: "runtimeTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: row.runtime.title
                textFormat: Text.PlainText
                font: Kit.medium13
                color: Kit.palette.ink
            }
            VersionTag {
                objectName: "buildTag"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.runtime.build !== ""
                text: row.runtime.build
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Spinner {
                objectName: "removingSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.runtime.status === "removing"
                Accessible.name: "Removing"
            }
            Text {
                objectName: "runtimeStatus"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.runtime.status === "size" || row.runtime.status === "state"
                text: row.runtime.statusText
                textFormat: Text.PlainText
                font: Kit.regular12
                color: Kit.palette.muted
            }
            CircleIconButton {
                objectName: "removeRuntime"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.runtime.canRemove && !row.confirming
                symbol: "trash"
                size: 10
                Accessible.name: row.runtime.removeLabel
                T.ToolTip.visible: hovered
                T.ToolTip.text: "Remove this simulator runtime"
                onClicked: row.confirming = true
            }
        }
    }
    Item {
        objectName: "runtimeConfirmation"
        visible: row.confirming
        width: row.width
        height: Math.max(message.implicitHeight, buttons.implicitHeight)
        Text {
            id: message
            objectName: "removalMessage"
            width: row.width - buttons.width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.runtime.removalMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Kit.regular12
            color: Kit.palette.muted
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PillButton {
                objectName: "cancelRemoval"
                text: "Cancel"
                onClicked: row.confirming = false
            }
            PillButton {
                objectName: "confirmRemoval"
                kind: PillButton.Kind.Destructive
                text: "Remove"
                onClicked: {
                    row.confirming = false;
                    row.runtimes.removePlatform(row.runtime.runtimeID, row.xcode);
                }
            }
        }
    }
    FailureNote {
        objectName: "removalFailure"
        visible: row.runtime.error !== ""
        title: row.runtime.errorTitle
        detail: row.runtime.error
        collapsed: true
        canRetry: true
        onRetry: row.runtimes.removePlatform(row.runtime.runtimeID, row.xcode)
    }
}
