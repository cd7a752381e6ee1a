pragma ComponentBehavior: Bound
import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable type
// The look menu of one prompt part: show it, where it stands, its colours and style,
// the words and ends around it, its kind's options and, for a text part, its removal.
// Every control writes the design at once; a part that is gone draws nothing.
Column {
    id: menu
    required property LookController look
    readonly property var headerData: logic.header
    readonly property var earlierButtonData: logic.earlierButton
    readonly property var laterButtonData: logic.laterButton
    readonly property var optionsData: logic.options
    required property string partId
    readonly property var shownRows: logic.rows
    readonly property var shown: logic.block

    function has(row) { return menu.shownRows.indexOf(row) >= 0 }
    function hasOption(option) { return menu.optionsData.indexOf(option) >= 0 }
    // What the model gives through calls, read again on each of its changes: a menu opened
    // while the design changes (its part just moved) may ask before the model has its look.
    function rowText(row) { return logic.exists !== undefined ? logic.rowText(row) : {} }
    function optionText(option) { return logic.exists !== undefined ? logic.optionText(option) : {} }
    function colorControl(paint) { return logic.exists !== undefined ? logic.colorControl(paint) : {} }

    spacing: 0

    PartMenuModel {
        id: logic
        look: menu.look
        partId: menu.partId
    }

    MenuHeader {
        objectName: "partHeader"
        visible: menu.has("header")
        width: menu.width
        title: menu.headerData.title ?? ""
        subtitle: menu.headerData.subtitle ?? ""
        MenuSwitch {
            objectName: "partShow"
            caption: menu.headerData.switchCaption ?? ""
            title: menu.headerData.switchTitle ?? ""
            isOn: menu.shown.isOn ?? false
            onEdited: turnedOn => logic.setOn(turnedOn)
        }
    }
    RowDivider { visible: menu.has("divider") }
    SettingRow {
        visible: menu.has("text")
        title: "Text"
        TextBox {
            objectName: "partText"
            title: "Text"
            textWidth: 220
            text: menu.shown.text ?? ""
            onEdited: newText => logic.setWords("text", newText)
        }
    }
    SettingRow {
        visible: menu.has("where")
        title: "Where"
        Row {
            spacing: 6
            CircleIconButton {
                objectName: "moveEarlier"
                anchors.verticalCenter: parent.verticalCenter
                symbol: menu.earlierButtonData.symbol ?? ""
                size: 11
                enabled: menu.earlierButtonData.enabled ?? false
                opacity: menu.earlierButtonData.opacity ?? 1
                Accessible.name: menu.earlierButtonData.accessibleLabel ?? ""
                onClicked: logic.move(true)
                HelpTip {
                    text: menu.earlierButtonData.help ?? ""
                }
            }
            CircleIconButton {
                objectName: "moveLater"
                anchors.verticalCenter: parent.verticalCenter
                symbol: menu.laterButtonData.symbol ?? ""
                size: 11
                enabled: menu.laterButtonData.enabled ?? false
                opacity: menu.laterButtonData.opacity ?? 1
                Accessible.name: menu.laterButtonData.accessibleLabel ?? ""
                onClicked: logic.move(false)
                HelpTip {
                    text: menu.laterButtonData.help ?? ""
                }
            }
            ChoiceMenu {
                objectName: "placeMenu"
                anchors.verticalCenter: parent.verticalCenter
                title: "Where"
                listWidth: 210
                choices: logic.placeChoices
                selection: logic.place
                onSelect: value => logic.choosePlace(value)
            }
        }
    }
    // The colour rows of the design's look: background and text colour for blocks, one
    // colour for coloured text. Plain rows, not a repeater: an edit must not remake the
    // row whose colour picker is open.
    component ColourRow: SettingRow {
        id: colourRow
        property string paint
        readonly property var colours: menu.colorControl(paint)
        visible: menu.has(paint)
        title: colours.title ?? ""
        PaletteColorControl {
            objectName: "partColor:" + colourRow.paint
            title: colourRow.colours.title ?? ""
            standardTitle: colourRow.colours.standardTitle ?? ""
            value: colourRow.colours.value ?? "standard"
            look: menu.look
            onEdited: newValue => logic.setColor(colourRow.paint, newValue)
        }
    }
    ColourRow { paint: "background" }
    ColourRow { paint: "textColor" }
    ColourRow { paint: "color" }
    SettingRow {
        visible: menu.has("style")
        title: "Style"
        Row {
            spacing: 6
            Repeater {
                model: [{which: "bold", letter: "B", help: "Bold"}, {which: "italic", letter: "I", help: "Italic"},
                        {which: "underline", letter: "U", help: "Underlined"}]
                delegate: ButtonToggle {
                    id: styleToggle
                    required property var modelData
                    objectName: "style:" + modelData.which
                    anchors.verticalCenter: parent.verticalCenter
                    isOn: menu.shown[modelData.which] ?? false
                    help: modelData.help
                    Accessible.name: modelData.help
                    onEdited: turnedOn => logic.setStyle(modelData.which, turnedOn)
                    Text {
                        width: 14
                        horizontalAlignment: Text.AlignHCenter
                        text: styleToggle.modelData.letter
                        font.pixelSize: 12
                        font.bold: styleToggle.modelData.which === "bold"
                        font.italic: styleToggle.modelData.which === "italic"
                        font.underline: styleToggle.modelData.which === "underline"
                        color: Kit.palette.ink
                    }
                }
            }
        }
    }
    SettingRow {
        visible: menu.has("words")
        title: menu.rowText("words").title ?? ""
        subtitle: menu.rowText("words").subtitle ?? ""
        Row {
            spacing: 6
            TextBox {
                objectName: "wordBefore"
                title: "Before"
                textWidth: 64
                text: menu.shown.wordBefore ?? ""
                onEdited: newText => logic.setWords("wordBefore", newText)
            }
            TextBox {
                objectName: "wordAfter"
                title: "After"
                textWidth: 64
                text: menu.shown.wordAfter ?? ""
                onEdited: newText => logic.setWords("wordAfter", newText)
            }
        }
    }
    SettingRow {
        visible: menu.has("ends")
        title: menu.rowText("ends").title ?? ""
        subtitle: menu.rowText("ends").subtitle ?? ""
        Row {
            spacing: 6
            TextBox {
                objectName: "partPrefix"
                title: "Start"
                textWidth: 64
                text: menu.shown.prefix ?? ""
                onEdited: newText => logic.setWords("prefix", newText)
            }
            TextBox {
                objectName: "partSuffix"
                title: "End"
                textWidth: 64
                text: menu.shown.suffix ?? ""
                onEdited: newText => logic.setWords("suffix", newText)
            }
        }
    }

    // The options of the part's kind.
    SettingRow {
        visible: menu.hasOption("onlyRemote")
        title: menu.optionText("onlyRemote").title ?? ""
        SwitchControl {
            objectName: "onlyRemote"
            title: menu.optionText("onlyRemote").title ?? ""
            isOn: menu.shown.onlyRemote ?? false
            onEdited: turnedOn => logic.setOnlyRemote(turnedOn)
        }
    }
    SettingRow {
        visible: menu.hasOption("folders")
        title: menu.optionText("folders").title ?? ""
        subtitle: menu.optionText("folders").subtitle ?? ""
        NumberField {
            objectName: "foldersField"
            title: "Folders shown"
            lowerBound: 0
            upperBound: 20
            value: logic.folders
            onEdited: newValue => logic.setFolders(newValue)
        }
    }
    SettingRow {
        visible: menu.hasOption("fromRepository")
        title: menu.optionText("fromRepository").title ?? ""
        subtitle: menu.optionText("fromRepository").subtitle ?? ""
        SwitchControl {
            objectName: "fromRepository"
            title: "Start at the repository's folder"
            isOn: logic.fromRepository
            onEdited: turnedOn => logic.setFromRepository(turnedOn)
        }
    }
    SettingRow {
        visible: menu.hasOption("icons")
        title: menu.optionText("icons").title ?? ""
        subtitle: menu.optionText("icons").subtitle ?? ""
        SegmentedChoice {
            objectName: "iconsPicker"
            title: "Icons"
            width: 230
            choices: [{value: "off", title: "None"}, {value: "emoji", title: "Emoji"}, {value: "nerd", title: "Nerd Font"}]
            selection: menu.shown.icons ?? "off"
            onSelect: value => logic.setIcons(value)
        }
    }
    Column {
        objectName: "languageToggles"
        visible: menu.hasOption("languages")
        width: menu.width
        topPadding: 8
        bottomPadding: 8
        spacing: 8
        TitleStack {
            width: parent.width
            title: menu.optionText("languages").title ?? ""
            subtitle: menu.optionText("languages").subtitle ?? ""
        }
        FlowLayout {
            width: parent.width
            spacing: 6
            Repeater {
                model: menu.hasOption("languages") ? logic.languages : []
                delegate: ButtonToggle {
                    id: languageToggle
                    required property var modelData
                    objectName: "language:" + modelData.language
                    isOn: modelData.shown
                    Accessible.name: modelData.name
                    onEdited: turnedOn => logic.setLanguageShown(modelData.language, turnedOn)
                    Row {
                        spacing: 5
                        opacity: languageToggle.modelData.opacity
                        Text {
                            objectName: "languageIcon"
                            visible: text.length > 0
                            text: languageToggle.modelData.icon
                            font.family: (menu.shown.icons ?? "") === "nerd" ? logic.nerdFamily : font.family
                            font.pixelSize: 13
                            color: Kit.palette.ink
                        }
                        Text {
                            objectName: "languageName"
                            text: languageToggle.modelData.name
                            font.pixelSize: 12
                            font.strikeout: !languageToggle.modelData.shown
                            color: Kit.palette.ink
                        }
                    }
                }
            }
        }
    }
    SettingRow {
        visible: menu.hasOption("durationFrom")
        title: menu.optionText("durationFrom").title ?? ""
        NumberField {
            objectName: "durationField"
            title: "For commands that took at least"
            lowerBound: 0
            upperBound: 3600
            unit: "s"
            value: logic.durationFrom
            onEdited: newValue => logic.setDurationFrom(newValue)
        }
    }
    SettingRow {
        visible: menu.hasOption("clock")
        title: menu.optionText("clock").title ?? ""
        SegmentedChoice {
            objectName: "clockPicker"
            title: "Clock"
            width: 170
            choices: [{value: "h24", title: "24-hour"}, {value: "h12", title: "12-hour"}]
            selection: logic.clock
            onSelect: value => logic.setClock(value)
        }
    }
    SettingRow {
        visible: menu.hasOption("clockSeconds")
        title: menu.optionText("clockSeconds").title ?? ""
        SwitchControl {
            objectName: "clockSeconds"
            title: "Seconds"
            isOn: logic.clockSeconds
            onEdited: turnedOn => logic.setClockSeconds(turnedOn)
        }
    }
    SettingRow {
        visible: menu.has("remove")
        title: menu.rowText("remove").title ?? ""
        PillButton {
            objectName: "removePart"
            kind: PillButton.Kind.Secondary
            text: "Remove"
            onClicked: logic.remove()
        }
    }
}
