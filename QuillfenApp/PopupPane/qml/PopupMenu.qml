import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.PopupPane
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its delegates and components read this file's ids, which Qt 6.4's linter does not follow.)
// The settings of one part of the popup, each bound to one field of the stored style and
// saved as it changes; closing the menu undoes nothing.
Column {
    id: popupMenu
    required property PopupPaneController pane
    property string menu
    readonly property var style: popupMenu.pane.style
    readonly property string iconKind: menu.startsWith("icon.") ? menu.slice(5) : ""

    width: 410 - 32
    spacing: 0

    // "The popup"
    Column {
        objectName: "menu-popup"
        visible: popupMenu.menu === "popup"
        width: parent.width
        MenuHeader { width: parent.width; title: "The popup"; subtitle: "Its background, corners and size." }
        RowDivider {}
        SettingRow {
            width: parent.width
            title: "Appearance"
            Row {
                objectName: "themePicker"
                Accessible.name: "Appearance"
                Repeater {
                    model: [{ value: "system", title: "System" }, { value: "light", title: "Light" }, { value: "dark", title: "Dark" }]
                    delegate: T.AbstractButton {
                        id: segment
                        required property var modelData
                        objectName: "theme-" + modelData.value
                        width: 200 / 3
                        height: 24
                        checked: popupMenu.style.theme === modelData.value
                        onClicked: popupMenu.pane.set("theme", modelData.value)
                        background: Rectangle {
                            radius: 5
                            color: segment.checked ? Kit.palette.accent : Kit.palette.secondaryFill
                            border.color: Kit.palette.edge
                        }
                        contentItem: Text {
                            text: segment.modelData.title
                            font: Kit.regular12
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: segment.checked ? Kit.palette.onAccent : Kit.palette.ink
                        }
                    }
                }
            }
        }
        SettingRow {
            width: parent.width
            title: "Background"
            ChoiceMenu {
                objectName: "backgroundMenu"
                title: "Background"
                listWidth: 220
                previews: true
                selection: popupMenu.style.background
                choices: [
                    { value: "vibrant", title: "Blurred", aside: "like menus" },
                    { value: "solid", title: "Solid color" },
                    { value: "gradient", title: "Gradient" }
                ]
                onSelect: value => popupMenu.pane.set("background", value)
            }
        }
        SettingRow {
            objectName: "backgroundColorRow"
            visible: popupMenu.style.background !== "vibrant"
            width: parent.width
            title: popupMenu.style.background === "gradient" ? "Colors" : "Color"
            Row {
                spacing: 8
                ColorWell {
                    objectName: "backgroundWell"
                    title: "Background color"
                    color: popupMenu.style.backgroundQColor
                    onPicked: newColor => popupMenu.pane.setColor("backgroundColor", Qt.rgba(newColor.r, newColor.g, newColor.b, 1))
                }
                Symbol {
                    objectName: "gradientArrow"
                    visible: popupMenu.style.background === "gradient"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    pointSize: 11
                    color: Kit.palette.muted
                }
                ColorWell {
                    objectName: "gradientWell"
                    visible: popupMenu.style.background === "gradient"
                    title: "Gradient end color"
                    color: popupMenu.style.gradientQColor
                    onPicked: newColor => popupMenu.pane.setColor("gradientColor", Qt.rgba(newColor.r, newColor.g, newColor.b, 1))
                }
            }
        }
        SettingRow {
            objectName: "opacityRow"
            visible: popupMenu.style.background !== "vibrant"
            width: parent.width
            title: "Opacity"
            SliderControl {
                title: "Opacity"; value: popupMenu.style.backgroundOpacity
                lowerBound: 0.3; upperBound: 1; step: 0.05; unit: "%"; factor: 100
                onEdited: newValue => popupMenu.pane.set("backgroundOpacity", newValue)
            }
        }
        SettingRow {
            width: parent.width
            title: "Corners"
            SliderControl {
                title: "Corner radius"; value: popupMenu.style.cornerRadius
                lowerBound: 0; upperBound: 16; step: 1; unit: "pt"
                onEdited: newValue => popupMenu.pane.set("cornerRadius", newValue)
            }
        }
        SettingRow {
            width: parent.width
            title: "Width"
            SliderControl {
                objectName: "widthSlider"
                title: "Width"; value: popupMenu.style.width
                lowerBound: 320; upperBound: 1000; step: 10; unit: "pt"; typeable: true
                onEdited: newValue => popupMenu.pane.set("width", newValue)
            }
        }
        SettingRow {
            width: parent.width
            title: "Rows shown"
            Row {
                spacing: 6
                NumberField {
                    objectName: "rowsField"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Visible rows"
                    value: popupMenu.style.maxVisibleRows
                    lowerBound: 3
                    upperBound: 20
                    onEdited: newValue => popupMenu.pane.setTypedRows(newValue)
                }
                Row {
                    objectName: "rowsStepper"
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: "Visible rows"
                    PillButton {
                        objectName: "rowsDown"
                        text: "\u2212"
                        enabled: popupMenu.style.maxVisibleRows > 3
                        Accessible.name: "Fewer visible rows"
                        onClicked: popupMenu.pane.setTypedRows(popupMenu.style.maxVisibleRows - 1)
                    }
                    PillButton {
                        objectName: "rowsUp"
                        text: "+"
                        enabled: popupMenu.style.maxVisibleRows < 20
                        Accessible.name: "More visible rows"
                        onClicked: popupMenu.pane.setTypedRows(popupMenu.style.maxVisibleRows + 1)
                    }
                }
            }
        }
        Note {
            padded: true
            text: "Or drag its bottom-right corner. Under 380 pt rows show names only; from 680 pt the details move beside the list."
        }
    }

    // A kind's icon.
    Column {
        objectName: "menu-icon"
        visible: popupMenu.iconKind !== ""
        width: parent.width
        MenuHeader {
            width: parent.width
            title: "Icons"
            MenuSwitch {
                caption: "Show"; title: "Icons"; isOn: popupMenu.style.showIcons
                onEdited: on => popupMenu.pane.set("showIcons", on)
            }
        }
        RowDivider {}
        Loader {
            active: popupMenu.iconKind !== ""
            width: parent.width
            sourceComponent: IconRow {
                objectName: "menuIconRow-" + popupMenu.iconKind
                pane: popupMenu.pane
                row: popupMenu.pane.iconRows.find(r => r.kind === popupMenu.iconKind)
            }
        }
        SettingRow {
            width: parent.width
            title: "Colorful icons"
            subtitle: "On a badge in each kind's color."
            SwitchControl {
                title: "Colorful icons"; isOn: popupMenu.style.colorfulIcons
                onEdited: on => popupMenu.pane.set("colorfulIcons", on)
            }
        }
        Note { padded: true; text: "The other kinds' icons are under Icons, below. Dangerous items stay red." }
    }

    // Names.
    Column {
        objectName: "menu-names"
        visible: popupMenu.menu === "names"
        width: parent.width
        MenuHeader { width: parent.width; title: "Names"; subtitle: "What Tab or Enter inserts: commands, options, scripts, files." }
        RowDivider {}
        SettingRow {
            width: parent.width
            title: "Font"
            ChoiceMenu {
                objectName: "fontMenu"
                title: "Font"
                filterPrompt: "Filter fonts"
                previews: true
                listWidth: 280
                selection: popupMenu.style.fontFamilyOrNull
                choices: popupMenu.pane.fontChoices
                onSelect: value => popupMenu.pane.set("fontFamily", value)
            }
        }
        SettingRow {
            width: parent.width
            title: "Size"
            SliderControl {
                title: "Size"; value: popupMenu.style.fontSize
                lowerBound: 10; upperBound: 24; step: 1; unit: "pt"
                onEdited: newValue => popupMenu.pane.set("fontSize", newValue)
            }
        }
        ColorRow { width: parent.width; pane: popupMenu.pane; title: "Color"; field: "textColor"; fallback: popupMenu.style.textQColor }
        ColorRow { width: parent.width; pane: popupMenu.pane; title: "Matched letters"; field: "matchColor"; fallback: popupMenu.style.matchQColor }
        SettingRow {
            width: parent.width
            title: "Matched letters bold"
            SwitchControl {
                title: "Bold matched letters"; isOn: popupMenu.style.boldMatches
                onEdited: on => popupMenu.pane.set("boldMatches", on)
            }
        }
    }

    // Descriptions.
    Column {
        objectName: "menu-descriptions"
        visible: popupMenu.menu === "descriptions"
        width: parent.width
        MenuHeader {
            width: parent.width
            title: "Descriptions"
            subtitle: "What each item does, beside its name."
            MenuSwitch {
                objectName: "showDescriptions"
                caption: "Show"; title: "Descriptions in rows"; isOn: popupMenu.style.showDescriptions
                onEdited: on => popupMenu.pane.set("showDescriptions", on)
            }
        }
        RowDivider {}
        SettingRow {
            width: parent.width
            title: "Line them up"
            ChoiceMenu {
                objectName: "alignmentMenu"
                title: "Line descriptions up"
                listWidth: 200
                previews: true
                enabled: popupMenu.style.showDescriptions
                selection: popupMenu.style.descriptionAlignment
                choices: [{ value: "column", title: "In a column" }, { value: "trailing", title: "On the right" }]
                onSelect: value => popupMenu.pane.set("descriptionAlignment", value)
            }
        }
        ColorRow { width: parent.width; pane: popupMenu.pane; title: "Color"; field: "descriptionColor"; fallback: popupMenu.style.descriptionQColor }
        Note { padded: true; text: "The color is also the key hints' and that of icons that aren't colorful." }
    }

    // The selected row.
    Column {
        objectName: "menu-selection"
        visible: popupMenu.menu === "selection"
        width: parent.width
        MenuHeader { width: parent.width; title: "Selected row"; subtitle: "The item Tab or Enter inserts." }
        RowDivider {}
        ColorRow { width: parent.width; pane: popupMenu.pane; title: "Highlight"; field: "selectionColor"; fallback: popupMenu.style.selectionQColor }
    }

    // Details.
    Column {
        objectName: "menu-details"
        visible: popupMenu.menu === "details"
        width: parent.width
        MenuHeader {
            width: parent.width
            title: "Details of the selected item"
            subtitle: "Its kind and its whole description."
            MenuSwitch {
                caption: "Show"; title: "Details of the selected item"; isOn: popupMenu.style.showDetails
                onEdited: on => popupMenu.pane.set("showDetails", on)
            }
        }
        RowDivider {}
        Note { padded: true; text: "Below the list; from 680 pt wide, beside it." }
    }

    // Key hints.
    Column {
        objectName: "menu-footer"
        visible: popupMenu.menu === "footer"
        width: parent.width
        MenuHeader {
            width: parent.width
            title: "Key hints"
            subtitle: "The position in the list and the keys."
            MenuSwitch {
                caption: "Show"; title: "Key hints footer"; isOn: popupMenu.style.showHints
                onEdited: on => popupMenu.pane.set("showHints", on)
            }
        }
    }
}
