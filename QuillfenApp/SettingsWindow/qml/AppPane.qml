import QtQuick
import Quillfen.Kit
import Quillfen.SettingsWindow
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its delegates read this file's ids; Qt 6.4's linter does not follow ids into a delegate.)
// The App section's page: the mode, the colours and the custom colours of the app's own
// windows, each applied and stored at once.
Column {
    id: pane
    required property SettingsController settings
    spacing: 20

    Card {
        objectName: "modeCard"
        Column {
            width: parent.width
            spacing: 16
            CardHeader {
                eyebrow: "Mode"
                title: "Light or dark"
                subtitle: "System follows your desktop. Only this window changes; the popup has its own under Popup."
            }
            Grid {
                id: modeGrid
                readonly property var layout: pane.settings.columns(width, 150, 220, 14)
                width: parent.width
                columns: layout.count
                columnSpacing: 14
                rowSpacing: 14
                leftPadding: Math.max(0, (width - (layout.count * layout.width + (layout.count - 1) * 14)) / 2)
                Repeater {
                    model: pane.settings.modes
                    delegate: PickTile {
                        id: modeTile
                        required property var modelData
                        objectName: "mode-" + modelData.value
                        width: modeGrid.layout.width
                        title: modelData.title
                        symbol: modelData.symbol
                        thumbHeight: 96
                        isSelected: pane.settings.mode === modelData.value
                        onClicked: pane.settings.setMode(modelData.value)
                        WindowThumb {
                            cornerRadius: modeTile.cornerRadius
                            width: parent.width
                            height: 96
                            colors: pane.settings.thumb(pane.settings.colors, modelData.value === "dark"
                                || (modelData.value === "system" && !pane.settings.macOSDark))
                        }
                        WindowThumb {
                            cornerRadius: modeTile.cornerRadius
                            visible: modelData.value === "system"
                            width: parent.width
                            height: 96
                            topLeftHalf: true
                            colors: pane.settings.thumb(pane.settings.colors, pane.settings.macOSDark)
                        }
                    }
                }
            }
        }
    }

    Card {
        objectName: "colorsCard"
        Column {
            width: parent.width
            spacing: 16
            CardHeader {
                eyebrow: "Colors"
                title: "Pick your colors"
                subtitle: "The accent colors buttons, switches and selection; the glows tint the page."
            }
            Grid {
                id: colorGrid
                readonly property var layout: pane.settings.columns(width, 104, 160, 14)
                width: parent.width
                columns: layout.count
                columnSpacing: 14
                rowSpacing: 14
                leftPadding: Math.max(0, (width - (layout.count * layout.width + (layout.count - 1) * 14)) / 2)
                Repeater {
                    model: pane.settings.colorChoices
                    delegate: PickTile {
                        id: colorTile
                        required property var modelData
                        objectName: "colors-" + modelData.value
                        width: colorGrid.layout.width
                        title: modelData.title
                        symbol: modelData.symbol
                        thumbHeight: 70
                        isSelected: pane.settings.colors === modelData.value
                        onClicked: pane.settings.setColors(modelData.value)
                        WindowThumb {
                            cornerRadius: colorTile.cornerRadius
                            width: parent.width
                            height: 70
                            colors: pane.settings.thumb(modelData.value, pane.settings.dark)
                        }
                    }
                }
            }
        }
    }

    Card {
        objectName: "customCard"
        Column {
            width: parent.width
            spacing: 8
            CardHeader {
                eyebrow: "Custom"
                title: "Your own colors"
                subtitle: "Change any color to make your own theme; it's kept under Custom."
            }
            // By count: a pick changes the rows, and rebuilt rows would close the open picker.
            Repeater {
                model: pane.settings.customRows.length
                delegate: Column {
                    id: customRow
                    required property int index
                    readonly property var modelData: pane.settings.customRows[index] ?? ({title: "", subtitle: "",
                                                                                          which: 0, color: "black", hex: ""})
                    width: parent.width
                    RowDivider {
                        visible: customRow.index > 0
                    }
                    SettingRow {
                        width: parent.width
                        title: customRow.modelData.title
                        subtitle: customRow.modelData.subtitle
                        Row {
                            spacing: 8
                            ColorWell {
                                objectName: "well-" + customRow.index
                                anchors.verticalCenter: parent.verticalCenter
                                title: customRow.modelData.title
                                color: customRow.modelData.color
                                onPicked: newColor => pane.settings.setCustomColor(customRow.modelData.which, newColor)
                            }
                            TextBox {
                                objectName: "hex-" + customRow.index
                                title: customRow.modelData.title
                                text: customRow.modelData.hex
                                textWidth: 76
                                onEdited: newText => pane.settings.setCustomHex(customRow.modelData.which, newText)
                            }
                        }
                    }
                }
            }
        }
    }

    Card {
        objectName: "updatesCard"
        visible: pane.settings.hasUpdater
        Column {
            width: parent.width
            spacing: 8
            CardHeader {
                eyebrow: "Updates"
                title: "Keep Quillfen up to date"
                subtitle: "Quillfen asks " + pane.settings.updateServer
                          + " for a newer version, sending only its own version. An update installs only when it is signed by Quillfen."
            }
            SettingRow {
                width: parent.width
                title: "Check automatically"
                subtitle: "Once a day; a new version shows in the menu-bar panel. Click the version there to check now."
                SwitchControl {
                    objectName: "checkAutomatically"
                    title: "Check for updates automatically"
                    isOn: pane.settings.automaticallyChecks
                    onEdited: turnedOn => pane.settings.automaticallyChecks = turnedOn
                }
            }
        }
    }
}
