pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The result of a replacement: a line per outcome, what did not work and what to fix by
// hand, "Remove Anyway" when the manager was kept, and the card that turns the shell lines
// back on.
Column {
    id: view
    required property ReplaceSheetController flow
    readonly property var result: flow.result
    readonly property color systemGreen: Kit.palette.dark ? "#30D158" : "#34C759"
    readonly property color systemRed: Kit.palette.dark ? "#FF453A" : "#FF3B30"
    readonly property color systemOrange: Kit.palette.dark ? "#FF9F0A" : "#FF9500"
    function colorOf(role: string): color {
        return role === "green" ? systemGreen : role === "red" ? systemRed
             : role === "orange" ? systemOrange : Kit.palette.accent;
    }

    objectName: "doneView"
    width: parent ? parent.width : implicitWidth
    spacing: 10

    Repeater {
        model: view.result.lines ?? []
        delegate: Column {
            id: entry
            required property var modelData
            required property int index
            objectName: "resultLine-" + index
            width: view.width
            spacing: 6
            SummaryLine {
                objectName: "summaryLine"
                visible: entry.modelData.view === "summary"
                symbol: entry.modelData.symbol
                color: view.colorOf(entry.modelData.color)
                text: entry.modelData.text
            }
            ErrorNote {
                objectName: "resultError"
                visible: entry.modelData.view === "error"
                text: entry.modelData.text
                symbol: entry.modelData.symbol
                color: view.colorOf(entry.modelData.color)
            }
            Note {
                objectName: "resultNote"
                visible: entry.modelData.view === "note"
                padded: true
                text: entry.modelData.text
            }
            FailureNote {
                objectName: "resultFailure"
                visible: entry.modelData.view === "failure"
                title: entry.modelData.title ?? ""
                detail: entry.modelData.text
                collapsed: true
            }
            Repeater {
                model: entry.modelData.files ?? []
                delegate: Column {
                    id: file
                    required property var modelData
                    width: entry.width
                    spacing: 2
                    Text {
                        text: file.modelData.file
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Kit.palette.ink
                    }
                    RcLines {
                        lines: file.modelData.lines
                        color: view.systemOrange
                    }
                }
            }
            PillButton {
                objectName: "removeAnyway"
                visible: entry.modelData.removeAnyway === true
                kind: PillButton.Kind.Destructive
                text: "Remove Anyway"
                Accessible.description: entry.modelData.removeAnywayHint ?? ""
                onClicked: view.flow.removeAnyway()
            }
        }
    }

    Column {
        objectName: "restoreCard"
        visible: view.result.restore?.shown === true
        width: view.width
        spacing: 6
        topPadding: 8
        Row {
            spacing: 10
            PillButton {
                objectName: "restoreButton"
                text: "Turn shell lines back on"
                enabled: view.result.restore?.enabled === true
                Accessible.description: "Turns the shell startup lines Quillfen turned off back on, for managers still installed"
                onClicked: view.flow.restoreShellLines()
            }
            Spinner {
                objectName: "restoreSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.result.restore?.working === true
                Accessible.name: "Working"
            }
        }
        Note {
            objectName: "restoreNote"
            visible: (view.result.restore?.line ?? "") === "" && (view.result.restore?.failure ?? "") === ""
            padded: true
            text: "Turns on the lines Quillfen turned off, for managers still installed; lines of removed managers stay off."
        }
        SummaryLine {
            objectName: "restoredLine"
            visible: (view.result.restore?.line ?? "") !== ""
            symbol: "arrow.uturn.backward.circle.fill"
            color: view.systemGreen
            text: view.result.restore?.line ?? ""
        }
        FailureNote {
            objectName: "restoreFailure"
            visible: (view.result.restore?.failure ?? "") !== ""
            title: "Couldn't turn the shell lines back on"
            detail: view.result.restore?.failure ?? ""
            canRetry: true
            onRetry: view.flow.restoreShellLines()
        }
    }
}
