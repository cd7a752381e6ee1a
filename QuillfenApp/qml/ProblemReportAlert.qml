import QtQuick
import Quillfen.Kit

// The problem-report question: the issue form, mail, or nothing. The answer is the
// button's place, 0 to 2; closing the window answers nothing.
Window {
    id: alert
    required property string message
    required property string informative
    property int answer: -1
    signal answered(int choice)

    title: message
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 440
    height: body.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: Kit.palette.paper

    function choose(choice) {
        answer = choice
        answered(choice)
    }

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

        Row {
            objectName: "alertButtons"
            anchors.right: parent.right
            spacing: 8
            layoutDirection: Qt.RightToLeft

            PillButton { objectName: "alertGitHub"; text: "Open on GitHub"; kind: PillButton.Kind.Prominent; onClicked: alert.choose(0) }
            PillButton { objectName: "alertEmail"; text: "Email Instead"; onClicked: alert.choose(1) }
            PillButton { objectName: "alertCancel"; text: "Cancel"; onClicked: alert.choose(2) }
        }
    }

    Shortcut { sequence: "Esc"; onActivated: alert.choose(2) }
}
