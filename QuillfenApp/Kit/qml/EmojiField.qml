import QtQuick
import Quillfen.Kit

// A field for an emoji or a few characters, suggested emoji that fill it (a pick
// replaces all of it) and a note. No limit on the text: a caller that needs one applies
// it where it watches `text`.
Column {
    id: emojiField
    property string prompt
    property string text
    property list<string> emoji
    property var isSelected: function(item) { return false }
    property string note

    spacing: 10
    width: parent ? parent.width : implicitWidth

    RoundedField {
        objectName: "emojiText"
        width: emojiField.width
        placeholderText: emojiField.prompt
        text: emojiField.text
        onTextEdited: emojiField.text = text
    }
    GlyphGrid {
        objectName: "emojiGrid"
        width: emojiField.width
        items: emojiField.emoji
        isSelected: emojiField.isSelected
        help: function(item) { return item }
        pick: function(item) { emojiField.text = item }
        tile: Text {
            property var glyph
            property color tint
            text: glyph
            font.pixelSize: 18
            color: tint
        }
    }
    Note {
        objectName: "emojiNote"
        width: emojiField.width
        text: emojiField.note
    }
}
