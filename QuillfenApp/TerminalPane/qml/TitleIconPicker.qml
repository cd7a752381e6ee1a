import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The icon of one tab-title part: a plain symbol, a Nerd Font glyph, or any emoji or
// text, written at once; the picker opens on the kind of the icon in use.
GlyphPicker {
    id: picker
    required property LookController look
    required property string partId
    property string query
    readonly property var part: Follow.follow([picker.look.revision], titles.part(picker.partId))
    readonly property string icon: picker.part.icon ?? ""
    readonly property var emoji: titles.emoji()
    // Asked each time the Nerd Font grid is drawn.
    readonly property string nerdFamily: picker.mode === "Nerd Font" ? titles.nerdFamily() : ""

    title: "Icon"
    modesTitle: "Kind of icon"
    modes: ["Symbols", "Nerd Font", "Emoji or text"]
    Component.onCompleted: picker.mode = titles.startMode(picker.icon)
    // A new grid starts unfiltered.
    onModeChanged: picker.query = ""

    TitleTabController {
        id: titles
        look: picker.look
    }
    Component {
        id: glyphTile
        Text {
            property var glyph
            property color tint
            width: 34
            height: 34
            text: glyph ? glyph.glyph : ""
            font.pixelSize: 17
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: tint
        }
    }

    Column {
        width: parent.width
        spacing: 12
        SearchableGlyphGrid {
            objectName: "iconSymbols"
            visible: picker.mode === "Symbols"
            prompt: "Search: folder, branch, star, arrow\u2026"
            query: picker.query
            onQueryChanged: picker.query = query
            matches: function(q) { return titles.matches("Symbols", q) }
            nothingFound: function(q) { return titles.nothingFound(q) }
            isSelected: function(item) { return item.glyph === picker.icon }
            help: function(item) { return item.name }
            pick: function(item) { titles.setPartIcon(picker.partId, item.glyph) }
            tile: glyphTile
        }
        Item {
            objectName: "iconNoNerdFont"
            visible: picker.mode === "Nerd Font" && picker.nerdFamily === ""
            width: parent.width
            height: visible ? Math.max(120, noNerdFont.implicitHeight) : 0
            Note {
                id: noNerdFont
                width: parent.width
                text: "No Nerd Font found on this computer. Get one under Terminal \u2192 Font; until then tab titles show these icons as boxes."
            }
        }
        Column {
            objectName: "iconNerd"
            visible: picker.mode === "Nerd Font" && picker.nerdFamily !== ""
            width: parent.width
            spacing: 8
            SearchableGlyphGrid {
                prompt: "Search: folder, branch, star, arrow\u2026"
                query: picker.query
                onQueryChanged: picker.query = query
                matches: function(q) { return titles.matches("Nerd Font", q) }
                nothingFound: function(q) { return titles.nothingFound(q) }
                isSelected: function(item) { return item.glyph === picker.icon }
                help: function(item) { return item.name }
                pick: function(item) { titles.setPartIcon(picker.partId, item.glyph) }
                tile: Text {
                    property var glyph
                    property color tint
                    width: 34
                    height: 34
                    text: glyph ? glyph.glyph : ""
                    font.family: picker.nerdFamily
                    font.pixelSize: 17
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: tint
                }
            }
            Note {
                text: "Only these icons show in tab titles."
            }
        }
        EmojiField {
            id: emojiField
            objectName: "iconText"
            visible: picker.mode === "Emoji or text"
            prompt: "Type or paste any emoji or text"
            text: picker.icon
            emoji: picker.emoji
            isSelected: function(item) { return item === picker.icon }
            note: "Tab titles show it as it looks here, with a space after it."
            // What is typed or picked is tidied before it is stored; the field then shows
            // the stored icon.
            onTextChanged: {
                if (emojiField.text === picker.icon)
                    return
                titles.setPartIcon(picker.partId, titles.cleanIcon(emojiField.text))
                if (emojiField.text !== picker.icon)
                    emojiField.text = picker.icon
            }
            Connections {
                target: picker
                function onIconChanged() {
                    if (emojiField.text !== picker.icon)
                        emojiField.text = picker.icon
                }
            }
        }
        PillButton {
            objectName: "iconNone"
            kind: PillButton.Kind.Secondary
            text: "No icon"
            enabled: picker.icon !== ""
            onClicked: titles.setPartIcon(picker.partId, "")
        }
    }
}
