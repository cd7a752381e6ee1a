pragma ComponentBehavior: Bound
import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The card that lays out the prompt made here: its lines, the empty line before it, its
// look with the shape of block ends, and a chip per part by where it stands. A chip
// opens its part's look menu on itself; "Add Text" adds a part of the user's words.
Column {
    id: card
    required property LookController look
    required property PromptTabModel logic
    // Read once per change: every row and chip looks into it.
    readonly property var rows: logic.rows

    spacing: 8

    CardHeader {
        objectName: "designHeader"
        eyebrow: "Yours"
        title: "Make it your own"
        subtitle: card.logic.cardSubtitle
    }
    Column {
        width: card.width
        spacing: 0
        SettingRow {
            title: "Lines"
            subtitle: "The command is typed on the last one."
            Row {
                spacing: 16
                CheckToggle {
                    objectName: "blankLineBefore"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Empty line before"
                    isOn: card.logic.blankLineBefore
                    onEdited: turnedOn => card.logic.setBlankLineBefore(turnedOn)
                }
                SegmentedChoice {
                    objectName: "linesPicker"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Lines"
                    width: 150
                    choices: [{value: 1, title: "1"}, {value: 2, title: "2"}, {value: 3, title: "3"}]
                    selection: card.logic.lines
                    onSelect: value => card.logic.setLines(value)
                }
            }
        }
        RowDivider {}
        SettingRow {
            title: "Look"
            subtitle: card.logic.lookSubtitle
            Row {
                spacing: 10
                ChoiceMenu {
                    objectName: "edgeMenu"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.logic.showsEdgeMenu
                    title: "Where a block ends"
                    HelpTip {
                        text: "Where a block ends"
                    }
                    listWidth: 180
                    choices: card.logic.edgeChoices
                    selection: card.logic.edge
                    onSelect: value => card.logic.setEdge(value)
                }
                SegmentedChoice {
                    objectName: "lookPicker"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Look"
                    width: 210
                    choices: card.logic.lookChoices
                    selection: card.logic.designLook
                    onSelect: value => card.logic.setDesignLook(value)
                }
            }
        }
        RowDivider {}
        Column {
            objectName: "partsSection"
            width: card.width
            topPadding: 8
            bottomPadding: 8
            spacing: 10
            Item {
                width: parent.width
                height: Math.max(partsTitle.implicitHeight, addText.implicitHeight)
                TitleStack {
                    id: partsTitle
                    width: parent.width - addText.width - 12
                    title: "Parts"
                    subtitle: "Some show only now and then (the user name only over SSH), so the terminal above may not draw them."
                    spacing: 2
                }
                PillButton {
                    id: addText
                    objectName: "addText"
                    anchors.right: parent.right
                    kind: PillButton.Kind.Secondary
                    text: "Add Text"
                    onClicked: card.logic.addText()
                    HelpTip {
                        text: "A part with words or a symbol of your own"
                    }
                }
            }
            // The labels' column is as wide as its widest label. Measured again as each
            // label comes: a page made in slices sets the count before the labels exist.
            Item {
                visible: false
                Repeater {
                    id: measures
                    model: card.rows.length
                    delegate: Eyebrow {
                        required property int index
                        text: card.rows[index]?.label ?? ""
                        onImplicitWidthChanged: grid.measure()
                    }
                    onItemAdded: grid.measure()
                    onItemRemoved: grid.measure()
                }
            }
            Column {
                id: grid
                objectName: "partsGrid"
                property real labelWidth: 0
                function measure() {
                    let widest = 0
                    for (let i = 0; i < measures.count; ++i) {
                        const item = measures.itemAt(i)
                        if (item)
                            widest = Math.max(widest, item.implicitWidth)
                    }
                    labelWidth = widest
                }
                Component.onCompleted: measure()
                width: parent.width
                spacing: 8
                // By count: a row and its chips stay made while the design changes, so the
                // menu open on a chip stays open while it is edited.
                Repeater {
                    model: card.rows.length
                    delegate: Row {
                        id: placeRow
                        required property int index
                        readonly property var modelData: card.rows[index] ?? ({label: "", chips: [], nothingHere: false})
                        objectName: "placeRow:" + modelData.label
                        spacing: 12
                        Eyebrow {
                            objectName: "placeLabel"
                            width: grid.labelWidth
                            text: placeRow.modelData.label
                            topPadding: 4
                        }
                        FlowLayout {
                            width: grid.width - grid.labelWidth - 12
                            spacing: 6
                            Repeater {
                                model: placeRow.modelData.chips.length
                                delegate: ChipButton {
                                    id: chip
                                    required property int index
                                    readonly property var modelData: placeRow.modelData.chips[index] ?? ({title: "", color: "transparent", isOn: false, target: ({})})
                                    objectName: "chip:" + modelData.target.id
                                    title: modelData.title
                                    color: modelData.color
                                    isOn: modelData.isOn
                                    isOpen: card.look.open !== undefined && card.look.isOpen(modelData.target)
                                    onClicked: card.look.toggle(modelData.target)
                                    LookMenuHost {
                                        look: card.look
                                        target: chip.modelData.target
                                    }
                                }
                            }
                            Note {
                                objectName: "nothingHere"
                                visible: placeRow.modelData.nothingHere
                                width: implicitWidth
                                topPadding: 4
                                text: "Nothing here"
                            }
                        }
                    }
                }
            }
        }
    }
}
