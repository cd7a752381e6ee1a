pragma ComponentBehavior: Bound
import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Tab Title tab: whether the title is set, the text between its parts, and its parts
// as chips, shown ones first; each chip opens its part's menu. Everything stays usable
// while the title is off.
Column {
    id: tab
    required property LookController look
    readonly property var shownIds: titles.shownParts
    spacing: 20

    TitleTabController {
        id: titles
        look: tab.look
    }

    // One part of the title: its label, muted while not shown; it opens the part's menu
    // hung on it.
    Component {
        id: partChip
        ChipButton {
            id: chip
            required property string modelData
            readonly property var target: ({kind: "titlePart", id: chip.modelData, anchor: "list"})
            objectName: "titleChip " + modelData
            title: Follow.follow([tab.look.revision], titles.chipTitle(chip.modelData))
            isOn: tab.shownIds.includes(chip.modelData)
            // Open wherever it was opened from, the preview's title too.
            isOpen: Follow.follow([tab.look.revision], titles.chipIsOpen(chip.modelData))
            onClicked: tab.look.toggle(chip.target)
            LookMenuHost {
                look: tab.look
                target: chip.target
            }
        }
    }

    Card {
        objectName: "titleCard"
        width: tab.width
        CardHeader {
            eyebrow: "Tab title"
            title: "The name on each tab"
            subtitle: "Click the title in the terminal above to change it. Not inside tmux or screen."
        }
        Item {
            width: 1
            height: 8
        }
        SettingRow {
            objectName: "titleSetRow"
            title: "Set the tab title"
            subtitle: titles.isOn ? "On: every zsh and bash tab shows the parts below and follows each change."
                                  : "Off: the terminal names its tabs itself."
            SwitchControl {
                objectName: "titleSwitch"
                title: "Set the tab title"
                isOn: titles.isOn
                onEdited: turnedOn => titles.setOn(turnedOn)
            }
        }
        RowDivider {}
        SettingRow {
            objectName: "titleSeparatorRow"
            title: "Between parts"
            TitleSeparatorControl {
                look: tab.look
            }
        }
        RowDivider {}
        Item {
            width: parent.width
            height: 10
        }
        Item {
            objectName: "titlePartsHeading"
            width: parent.width
            height: Math.max(partsTitle.implicitHeight, addText.implicitHeight)
            TitleStack {
                id: partsTitle
                width: parent.width - addText.width - 12
                anchors.verticalCenter: parent.verticalCenter
                title: "Parts"
                subtitle: "In this order, each with an icon before it if you like. The command shows only while one runs, in zsh."
            }
            PillButton {
                id: addText
                objectName: "titleAddText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: PillButton.Kind.Secondary
                text: "Add Text"
                onClicked: titles.addText()
                HelpTip {
                    text: "A part with words of your own"
                }
            }
        }
        Item {
            width: parent.width
            height: 12
        }
        Column {
            objectName: "titleParts"
            width: parent.width
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                Eyebrow {
                    id: shownLabel
                    width: 90
                    topPadding: 5
                    text: "Shown"
                }
                FlowLayout {
                    objectName: "titleShown"
                    visible: titles.shownParts.length > 0
                    width: parent.width - shownLabel.width - 12
                    spacing: 6
                    Repeater {
                        model: titles.shownParts
                        delegate: partChip
                    }
                }
                Note {
                    objectName: "titleNothingShown"
                    visible: titles.shownParts.length === 0
                    width: parent.width - shownLabel.width - 12
                    topPadding: 4
                    text: "Nothing: the terminal's own title shows"
                }
            }
            Row {
                objectName: "titleNotShownRow"
                visible: titles.hiddenParts.length > 0
                width: parent.width
                spacing: 12
                Eyebrow {
                    width: 90
                    topPadding: 5
                    text: "Not shown"
                }
                FlowLayout {
                    objectName: "titleHidden"
                    width: parent.width - shownLabel.width - 12
                    spacing: 6
                    Repeater {
                        model: titles.hiddenParts
                        delegate: partChip
                    }
                }
            }
        }
        Item {
            width: parent.width
            height: titleFailure.visible ? 12 : 0
        }
        FailureNote {
            id: titleFailure
            objectName: "titleFailure"
            visible: titles.titleError !== ""
            title: "Couldn't apply the tab title"
            detail: titles.titleError
        }
    }
}
