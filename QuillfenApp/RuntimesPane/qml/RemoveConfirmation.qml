import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// The removal question over the window: its title, the consequence, and "Remove"
// (destructive) or "Cancel". Any way of closing it reports closed().
Item {
    id: confirmation
    property bool open: false
    property string title
    property string message
    // The destructive button's text.
    property string confirmText: "Remove"
    signal remove()
    signal closed()

    onOpenChanged: open ? dialog.open() : dialog.close()
    Component.onCompleted: if (open) dialog.open()

    T.Popup {
        id: dialog
        objectName: "removeConfirmation"
        parent: T.Overlay.overlay
        modal: true
        dim: true
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 380
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        padding: 20
        closePolicy: T.Popup.CloseOnEscape
        // Closed by itself (Escape, or a button): the owner hears of it.
        onClosed: if (confirmation.open) confirmation.closed()
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: Rectangle {
            objectName: "confirmationBackground"
            radius: 18
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.edge
        }
        contentItem: Column {
            spacing: 12
            Text {
                objectName: "confirmTitle"
                width: dialog.availableWidth
                text: confirmation.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.semibold15
                color: Kit.palette.ink
            }
            Text {
                objectName: "confirmMessage"
                width: dialog.availableWidth
                text: confirmation.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.regular12
                color: Kit.palette.muted
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                PillButton {
                    objectName: "confirmCancel"
                    text: "Cancel"
                    onClicked: dialog.close()
                }
                PillButton {
                    objectName: "confirmRemove"
                    kind: PillButton.Kind.Destructive
                    text: confirmation.confirmText
                    onClicked: {
                        confirmation.remove();
                        dialog.close();
                    }
                }
            }
        }
    }
}
