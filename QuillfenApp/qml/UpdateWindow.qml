pragma ComponentBehavior: Bound
import QtQuick
import Quillfen.Kit
import Quillfen.App

// What the user's update check found: the update with what is new in it and the three
// answers, that Quillfen is up to date, or why the check or the install failed. Every
// text comes from the model; each button answers with its number.
Window {
    id: window
    required property UpdateWindowModel model

    title: "Software Update"
    flags: Qt.Dialog
    width: 520
    // Its height follows the stage; a fixed minimum would keep it tall once it shrinks.
    height: body.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    color: Kit.palette.paper

    onClosing: window.model.dismiss()

    function answerDefault() {
        for (const button of window.model.buttons) {
            if (button.prominent) {
                window.model.answer(button.answer)
                return
            }
        }
    }

    Shortcut { sequence: "Esc"; onActivated: window.model.dismiss() }
    Shortcut { sequences: ["Return", "Enter"]; onActivated: window.answerDefault() }

    Column {
        id: body
        objectName: "updateBody"
        x: 20
        y: 20
        width: window.width - 40
        spacing: 12

        Text {
            objectName: "updateTitle"
            width: parent.width
            text: window.model.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Kit.semibold15
            color: Kit.palette.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "updateMessage"
            width: parent.width
            text: window.model.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Kit.regular12
            color: Kit.palette.ink
        }

        Column {
            objectName: "updateNotes"
            width: parent.width
            spacing: 6
            visible: window.model.notes.length > 0

            Text {
                text: window.model.notesTitle
                textFormat: Text.PlainText
                font: Kit.semibold13
                color: Kit.palette.ink
            }

            Surface {
                width: parent.width
                height: Math.min(notesText.implicitHeight + 20, 220)
                cornerRadius: 10
                shadow: false

                Flickable {
                    id: notesView
                    anchors.fill: parent
                    anchors.margins: 10
                    clip: true
                    contentWidth: width
                    contentHeight: notesText.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds

                    Text {
                        id: notesText
                        objectName: "updateNotesText"
                        width: notesView.width
                        text: window.model.notes
                        // Plain text only: the feed cannot style the window or load anything.
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Kit.regular12
                        color: Kit.palette.ink
                    }
                }
            }
        }

        LoadingNote {
            objectName: "updateWorking"
            visible: window.model.working
            text: ""
        }

        Row {
            objectName: "updateAnswers"
            anchors.right: parent.right
            spacing: 8

            Repeater {
                model: window.model.buttons
                delegate: PillButton {
                    required property var modelData
                    objectName: "updateButton" + modelData.answer
                    text: modelData.title
                    kind: modelData.prominent ? PillButton.Kind.Prominent : PillButton.Kind.Secondary
                    onClicked: window.model.answer(modelData.answer)
                }
            }
        }
    }
}
