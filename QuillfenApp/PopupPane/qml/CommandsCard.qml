import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.PopupPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The commands the popup stays away from, command-name suggestions and what the
// completion learns from.
Card {
    id: card
    required property PopupPaneController pane
    property string typed
    property string problem

    function add() {
        if (card.pane.addCommands(card.typed)) {
            card.typed = ""
            card.problem = ""
        } else {
            card.problem = "A command's name has no control characters and at most 64 characters; at most 100 commands."
        }
    }

    Column {
        width: parent.width
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(header.implicitHeight, controls.implicitHeight)
            CardHeader {
                id: header
                width: parent.width - controls.width - 12
                eyebrow: "Commands"
                title: "Where the popup stays away"
                subtitle: "It never opens for these commands, also after sudo. Type a command's name, as you type it in the terminal."
            }
            Column {
                id: controls
                anchors.right: parent.right
                spacing: 8
                MenuSwitch {
                    objectName: "completesCommandNames"
                    anchors.right: parent.right
                    caption: "Command names"
                    title: "Suggest the command as you type it"
                    isOn: card.pane.style.completesCommandNames
                    onEdited: on => card.pane.set("completesCommandNames", on)
                    HelpTip {
                        text: "gi suggests git: commands on your PATH, aliases, functions and builtins"
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 6
                    HoverHandler {
                        id: learnHover
                    }
                    HelpTip {
                        tipName: "learnHelp"
                        pointerOver: learnHover.hovered
                        describes: false
                        text: "Commands, subcommands and options you use rank higher. Only their names are kept, never arguments; Off deletes them."
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Learn from"
                        font: Kit.regular12
                        color: Kit.palette.muted
                        Accessible.ignored: true
                    }
                    ChoiceMenu {
                        objectName: "learnsFrom"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Learn from"
                        listWidth: 270
                        selection: card.pane.style.learnsFrom
                        choices: [
                            { value: "runs", title: "Commands you run", detail: "Every line that runs, typed or picked." },
                            { value: "picks", title: "Popup picks", detail: "Only rows picked in the popup." },
                            { value: "off", title: "Off", detail: "Learns nothing, and deletes what it learned." }
                        ]
                        onSelect: value => card.pane.set("learnsFrom", value)
                    }
                }
            }
        }
        Flow {
            objectName: "commandChips"
            width: parent.width
            spacing: 6
            Repeater {
                model: card.pane.commands
                delegate: Rectangle {
                    id: chip
                    required property string modelData
                    objectName: "command-" + modelData
                    width: chipRow.implicitWidth + 16
                    height: chipRow.implicitHeight + 10
                    radius: height / 2
                    color: Kit.palette.secondaryFill
                    border.color: Kit.palette.edge
                    Row {
                        id: chipRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Kit.palette.ink
                        }
                        // A plain muted ×, no button drawn around it.
                        T.Button {
                            id: remove
                            objectName: "remove-" + chip.modelData
                            anchors.verticalCenter: parent.verticalCenter
                            padding: 0
                            implicitWidth: 14
                            implicitHeight: 14
                            Accessible.name: "Remove " + chip.modelData
                            onClicked: card.pane.removeCommand(chip.modelData)
                            contentItem: Item {
                                Symbol {
                                    objectName: "removeSymbol"
                                    anchors.centerIn: parent
                                    name: "xmark"
                                    pointSize: 11
                                    color: remove.hovered ? Kit.palette.ink : Kit.palette.muted
                                }
                            }
                            HelpTip {
                                text: "The popup opens for " + chip.modelData + " again"
                            }
                        }
                    }
                }
            }
            Row {
                spacing: 6
                TextBox {
                    objectName: "commandField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Command"
                    textWidth: 120
                    text: card.typed
                    onEdited: newText => card.typed = newText
                    // The field lets Return through once it has taken it.
                    Keys.onReturnPressed: card.add()
                    Keys.onEnterPressed: card.add()
                }
                PillButton {
                    objectName: "addCommand"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add"
                    enabled: card.pane.canAdd(card.typed)
                    onClicked: card.add()
                }
            }
        }
        ErrorNote {
            objectName: "commandProblem"
            visible: card.problem !== ""
            text: card.problem
            symbol: "exclamationmark.triangle.fill"
        }
        Note {
            objectName: "noCommandsNote"
            visible: card.pane.commands.length === 0
            text: "None yet: the popup opens for every command it knows."
        }
    }
}
