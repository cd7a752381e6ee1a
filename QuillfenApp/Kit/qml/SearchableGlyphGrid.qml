import QtQuick
import Quillfen.Kit

// A search field over a scrolling GlyphGrid of what `matches` gives for the query as
// typed, trimmed and lower-cased; a note from nothingFound(query) when nothing does.
// The field edits `query` itself.
Column {
    id: search
    property string prompt
    property string query
    property var matches: function(query) { return [] }
    property var nothingFound: function(query) { return "" }
    property var isSelected: function(item) { return false }
    property var help: function(item) { return "" }
    property var pick: function(item) {}
    property Component tile
    readonly property string normalisedQuery: normalised.normalised
    // The caller's functions are held as values: called through a local, as values.
    readonly property var results: { const match = search.matches; return match(search.normalisedQuery) }

    spacing: 8
    width: parent ? parent.width : implicitWidth

    GlyphQuery {
        id: normalised
        text: search.query
    }

    RoundedField {
        objectName: "searchField"
        width: search.width
        placeholderText: search.prompt
        text: search.query
        onTextEdited: search.query = text
    }
    Item {
        objectName: "searchNothing"
        visible: search.results.length === 0
        width: search.width
        height: visible ? Math.max(200, note.implicitHeight) : 0
        Note {
            id: note
            objectName: "searchNote"
            width: parent.width
            text: { const note = search.nothingFound; return search.results.length === 0 ? note(search.normalisedQuery) : "" }
        }
    }
    GlyphGrid {
        objectName: "searchGrid"
        visible: search.results.length > 0
        width: search.width
        height: visible ? 200 : 0
        items: visible ? search.results : []
        isSelected: search.isSelected
        help: search.help
        pick: search.pick
        tile: search.tile
    }
}
