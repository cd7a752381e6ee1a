pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit

// The checks an install passed, one line each, and the folder it lives in.
Column {
    id: list
    property var checks: []
    property string path
    property string pathLabel

    spacing: 4
    Text {
        objectName: "noChecks"
        visible: list.checks.length === 0
        text: "No record of checks for this install."
        textFormat: Text.PlainText
        font: Kit.regular12
        color: Kit.palette.muted
    }
    Repeater {
        model: list.checks
        delegate: Row {
            id: check
            required property string modelData
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.seal.fill"
                pointSize: 12
                color: Kit.palette.dark ? "#30D158" : "#34C759"
            }
            Text {
                objectName: "checkLine"
                width: list.width - 24
                text: check.modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Kit.regular12
                color: Kit.palette.ink
            }
        }
    }
    TextEdit {
        objectName: "installFolder"
        width: list.width
        text: list.path
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: Kit.regular12
        color: Kit.palette.muted
        Accessible.name: list.pathLabel
    }
}
