pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// The Colors tab's second card: colouring the command line and file lists, and the fold
// "Every color" with the window's colours, the sixteen and, while the command line is
// coloured, its colours. Everything but the note waits for "Use these colors in my
// terminals".
Card {
    id: card
    objectName: "beyondCard"
    required property ColorsController colors
    required property LookController look
    property bool everyColor: false
    signal toggleEveryColor()

    Column {
        width: parent.width
        spacing: 8

        CardHeader {
            width: parent.width
            eyebrow: "More"
            title: "Beyond the prompt"
        }
        Column {
            objectName: "beyondRows"
            width: parent.width
            enabled: card.colors.colorsInUse
            opacity: enabled ? 1 : 0.45
            SettingRow {
                objectName: "commandRow"
                title: "Color the command while it is typed"
                subtitle: "Sets the colors of zsh-syntax-highlighting and zsh-autosuggestions, if you use them."
                SwitchControl {
                    objectName: "syntaxSwitch"
                    title: "Color the command while it is typed"
                    isOn: card.colors.syntaxColors
                    onEdited: turnedOn => card.colors.setSyntaxColors(turnedOn)
                }
            }
            RowDivider { width: parent.width }
            SettingRow {
                objectName: "listsRow"
                title: "Color file lists"
                subtitle: "ls and completion lists, where nothing else colors them."
                SwitchControl {
                    objectName: "listsSwitch"
                    title: "Color file lists"
                    isOn: card.colors.listColors
                    onEdited: turnedOn => card.colors.setListColors(turnedOn)
                }
            }
            RowDivider { width: parent.width }
            Item {
                id: foldHeader
                objectName: "everyColorHeader"
                width: parent.width
                height: foldText.implicitHeight + 16
                Accessible.role: Accessible.Button
                Accessible.name: "Every color"
                Accessible.selected: card.everyColor
                FoldChevron {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    isOpen: card.everyColor
                }
                TitleStack {
                    id: foldText
                    x: chevron.width + 8
                    width: parent.width - x
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Every color"
                    subtitle: "The window's, the 16 programs print with, and the command line's."
                    font: Kit.medium13
                }
                TapHandler { onTapped: card.toggleEveryColor() }
                PointingHand {}
            }
            Column {
                objectName: "everyColor"
                width: parent.width
                visible: card.everyColor
                SettingRow {
                    objectName: "windowRow"
                    title: "Window"
                    WindowColorWells {
                        objectName: "windowWells"
                        look: card.look
                    }
                }
                RowDivider { width: parent.width }
                SettingRow {
                    objectName: "ansiRow"
                    title: "The 16 colors"
                    subtitle: "Normal on top, bright below."
                    Grid {
                        objectName: "ansiGrid"
                        columns: 8
                        columnSpacing: 8
                        rowSpacing: 6
                        horizontalItemAlignment: Grid.AlignHCenter
                        Repeater {
                            model: 8
                            delegate: Text {
                                required property int index
                                text: card.colors.ansiLabels[index]
                                font.pixelSize: 10
                                color: Kit.palette.muted
                            }
                        }
                        Repeater {
                            model: 16
                            delegate: ColorWell {
                                required property int index
                                objectName: "ansiWell" + index
                                title: card.colors.ansiLabels[index]
                                color: card.colors.ansi[index] ?? "black"
                                onPicked: newColor => card.colors.setAnsi(index, newColor)
                            }
                        }
                    }
                }
                RowDivider {
                    width: parent.width
                    visible: card.colors.syntaxColors
                }
                SyntaxColorRows {
                    objectName: "syntaxRows"
                    width: parent.width
                    topPadding: 8
                    bottomPadding: 8
                    visible: card.colors.syntaxColors
                    look: card.look
                    twoColumns: true
                }
            }
        }
        Note {
            objectName: "nativeNote"
            visible: card.colors.hasNativeTerminals
            text: "Ghostty, kitty, WezTerm and Alacritty can also open in these colors: their switches are under Apps."
        }
    }
}
