import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified type
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The prompt symbol's picker: plain symbols, Nerd Font glyphs with their stand-ins, or
// any text. Its mode opens on the kind of the symbol in use; a pick writes the symbol
// at once and the pop-over stays open.
GlyphPicker {
    id: picker
    objectName: "symbolPicker"
    required property LookController look

    title: logic.title
    modesTitle: logic.modesTitle
    modes: logic.modes
    mode: logic.mode
    onModeChanged: logic.mode = mode

    SymbolPickerModel {
        id: logic
        look: picker.look
    }

    Component {
        id: plainTile
        Text {
            property var glyph
            property color tint
            text: glyph.glyph
            font.family: "monospace"
            font.pixelSize: 17
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            width: 30
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            color: tint
        }
    }
    Component {
        id: nerdTile
        Text {
            property var glyph
            property color tint
            text: glyph.glyph
            font.family: logic.nerdFamily
            font.pixelSize: 17
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            width: 30
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            color: tint
        }
    }

    Column {
        width: parent.width
        spacing: 8
        Loader {
            width: parent.width
            active: picker.mode === "Symbols"
            visible: active
            sourceComponent: SearchableGlyphGrid {
                objectName: "symbolGrid"
                width: parent ? parent.width : 0
                prompt: logic.texts.searchPrompt
                query: logic.query
                onQueryChanged: logic.query = query
                matches: function(needle) { return logic.matches(false, needle) }
                nothingFound: function(needle) { return logic.nothingFound(needle) }
                isSelected: function(item) { return logic.symbolText === item.glyph }
                help: function(item) { return item.name }
                pick: function(item) { logic.pick(item) }
                tile: plainTile
            }
        }
        Item {
            visible: picker.mode === "Nerd Font" && logic.nerdFamily.length === 0
            width: parent.width
            height: Math.max(120, noNerd.implicitHeight)
            Note {
                id: noNerd
                objectName: "noNerdFontNote"
                width: parent.width
                text: logic.texts.noNerdFontNote
            }
        }
        Loader {
            width: parent.width
            active: picker.mode === "Nerd Font" && logic.nerdFamily.length > 0
            visible: active
            sourceComponent: Column {
                width: parent ? parent.width : 0
                spacing: 8
                SearchableGlyphGrid {
                    objectName: "nerdGrid"
                    width: parent.width
                    prompt: logic.texts.searchPrompt
                    query: logic.query
                    onQueryChanged: logic.query = query
                    matches: function(needle) { return logic.matches(true, needle) }
                    nothingFound: function(needle) { return logic.nothingFound(needle) }
                    isSelected: function(item) { return logic.symbolText === item.glyph }
                    help: function(item) { return item.name }
                    pick: function(item) { logic.pick(item) }
                    tile: nerdTile
                }
                Note {
                    objectName: "nerdNote"
                    text: logic.texts.nerdNote
                }
            }
        }
        Loader {
            width: parent.width
            active: picker.mode === "Emoji or text"
            visible: active
            sourceComponent: EmojiField {
                objectName: "symbolText"
                width: parent ? parent.width : 0
                prompt: logic.texts.textPrompt
                text: logic.symbolText
                emoji: logic.emoji
                isSelected: function(item) { return logic.symbolText === item }
                note: logic.texts.textNote
                onTextChanged: if (text !== logic.symbolText) logic.type(text)
            }
        }
    }
}
