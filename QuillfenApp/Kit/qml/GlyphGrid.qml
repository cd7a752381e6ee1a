pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// A lazily built grid of GlyphTiles over `items`, in adaptive columns at least 38 wide
// with 6 between columns and rows, each tile centred in its column. The caller decides
// through functions of an item: isSelected(item), help(item) and pick(item). `tile` makes
// each tile's label; its root gets `glyph` (the item) and `tint` (the tile's colour).
// As tall as its rows unless given a height, when it scrolls. The functions are held as
// values and called through locals.
Item {
    id: grid
    property var items: []
    property var isSelected: function(item) { return false }
    property var help: function(item) { return "" }
    property var pick: function(item) {}
    property Component tile

    readonly property int columns: Math.max(1, Math.floor((width + 6) / (38 + 6)))
    readonly property int rows: Math.ceil(items.length / columns)
    readonly property alias view: view

    implicitWidth: 38
    implicitHeight: rows > 0 ? rows * 44 - 6 : 0
    height: implicitHeight

    // Each cell is a column with its share of the gaps: the view reaches half a gap
    // beyond every edge, so the outer columns meet the grid's edges.
    GridView {
        id: view
        objectName: "glyphGridView"
        x: -3
        y: -3
        width: grid.width + 6
        height: grid.height + 6
        cellWidth: width / grid.columns
        cellHeight: 44
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        model: grid.items

        T.ScrollIndicator.vertical: ScrollIndicatorControl {
            objectName: "glyphGridScroll"
            active: view.interactive
        }

        delegate: Item {
            id: cell
            required property var modelData
            width: view.cellWidth
            height: view.cellHeight
            GlyphTile {
                id: glyphTile
                objectName: "glyphTile"
                x: (cell.width - width) / 2
                y: 3
                selected: { const decide = grid.isSelected; return decide(cell.modelData) }
                help: { const say = grid.help; return say(cell.modelData) }
                onClicked: { const choose = grid.pick; choose(cell.modelData) }
                Loader {
                    id: label
                    sourceComponent: grid.tile
                    Binding {
                        target: label.item
                        property: "glyph"
                        value: cell.modelData
                        when: label.item !== null
                    }
                    Binding {
                        target: label.item
                        property: "tint"
                        value: glyphTile.tint
                        when: label.item !== null
                    }
                }
            }
        }
    }
}
