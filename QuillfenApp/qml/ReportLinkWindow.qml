import QtQuick
import Quillfen.Kit

// A report link that no program on this desktop opened: the address, or the mail with its
// recipient, in a selectable box with a button that copies all of it.
Window {
    id: window
    required property string message
    required property string informative
    required property string linkText

    title: "Report a Problem"
    flags: Qt.Dialog
    width: 520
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
        width: window.width - 40
        spacing: 12

        Text {
            objectName: "linkMessage"
            width: parent.width
            text: window.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Kit.semibold15
            color: Kit.palette.ink
        }
        Text {
            objectName: "linkInformative"
            width: parent.width
            text: window.informative
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Kit.regular12
            color: Kit.palette.ink
        }
        Rectangle {
            width: parent.width
            height: Math.min(linkBox.contentHeight, 220) + 16
            radius: 8
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.line
            Flickable {
                id: scroller
                x: 8
                y: 8
                width: parent.width - 16
                height: parent.height - 16
                clip: true
                contentWidth: width
                contentHeight: linkBox.contentHeight
                boundsBehavior: Flickable.StopAtBounds
                TextEdit {
                    id: linkBox
                    objectName: "linkText"
                    width: scroller.width
                    text: window.linkText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: Kit.palette.ink
                    selectionColor: Kit.palette.accent
                    selectedTextColor: Kit.palette.onAccent
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            layoutDirection: Qt.RightToLeft
            PillButton {
                objectName: "linkCopy"
                property bool copied: false
                text: copied ? "Copied" : "Copy"
                kind: PillButton.Kind.Prominent
                onClicked: {
                    linkBox.selectAll()
                    linkBox.copy()
                    linkBox.deselect()
                    copied = true
                }
            }
            PillButton { objectName: "linkDone"; text: "Done"; onClicked: window.close() }
        }
    }

    Shortcut { sequence: "Esc"; onActivated: window.close() }
}
