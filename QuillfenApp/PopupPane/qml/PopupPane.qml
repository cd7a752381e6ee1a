import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The Popup section's cards: presets, the part chips, the kind icons and the commands.
Column {
    id: paneRoot
    required property PopupPaneController pane
    readonly property bool twoColumns: width >= 800
    spacing: 20

    Card {
        objectName: "presetsCard"
        Column {
            width: parent.width
            spacing: 16
            CardHeader {
                eyebrow: "Popup themes"
                title: "Pick a look"
                subtitle: "Colors of the completion popup only; the terminal's own colors are set under Terminal \u2192 Colors."
            }
            PresetGallery {
                width: parent.width
                pane: paneRoot.pane
            }
        }
    }

    Card {
        objectName: "partsCard"
        Column {
            width: parent.width
            spacing: 12
            CardHeader {
                eyebrow: "Parts"
                title: "Each part's settings"
                subtitle: "The same as a click on it in the popup above. Parts that are off aren't there, so they are here."
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: paneRoot.pane.chipCount
                    delegate: PopupChip {
                        required property int index
                        readonly property var chipData: paneRoot.pane.chips[index]
                        objectName: "chip-" + chipData.menu
                        pane: paneRoot.pane
                        menu: chipData.menu
                        title: chipData.title
                        color: chipData.color
                        isOn: chipData.isOn
                    }
                }
            }
        }
    }

    Card {
        objectName: "iconsCard"
        Column {
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: Math.max(iconsHeader.implicitHeight, switches.implicitHeight)
                CardHeader {
                    id: iconsHeader
                    width: parent.width - switches.width - 12
                    eyebrow: "Icons"
                    title: "One for each kind"
                    subtitle: "Pick a symbol, an emoji or your own image, and a color. Dangerous items stay red."
                }
                Row {
                    id: switches
                    anchors.right: parent.right
                    spacing: 12
                    MenuSwitch {
                        objectName: "showIcons"
                        caption: "Show"
                        title: "Icons"
                        isOn: paneRoot.pane.style.showIcons
                        onEdited: on => paneRoot.pane.set("showIcons", on)
                    }
                    MenuSwitch {
                        objectName: "colorfulIcons"
                        caption: "Colorful"
                        title: "Colorful icons"
                        enabled: paneRoot.pane.style.showIcons
                        isOn: paneRoot.pane.style.colorfulIcons
                        onEdited: on => paneRoot.pane.set("colorfulIcons", on)
                    }
                }
            }
            Grid {
                id: iconGrid
                objectName: "iconGrid"
                width: parent.width
                columns: paneRoot.twoColumns ? 2 : 1
                columnSpacing: 28
                Repeater {
                    model: paneRoot.pane.kindCount
                    delegate: IconRow {
                        required property int index
                        objectName: "iconRow-" + row.kind
                        width: (iconGrid.width - (iconGrid.columns - 1) * 28) / iconGrid.columns
                        pane: paneRoot.pane
                        row: paneRoot.pane.iconRows[index]
                    }
                }
            }
            Note {
                objectName: "iconsOffNote"
                visible: !paneRoot.pane.style.showIcons
                text: "Icons are off, so the popup doesn't show these."
            }
        }
    }

    CommandsCard {
        objectName: "commandsCard"
        width: paneRoot.width
        pane: paneRoot.pane
    }
}
