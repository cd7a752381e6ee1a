import QtQuick
import Quillfen.UI.Qt

// One kind icon: a glyph (symbol, typed text or imported image) in the icon colour,
// on a tinted rounded square when icons are colourful.
Item {
    id: icon
    property string glyphKind: "symbol"
    property string glyph
    property color color
    property color badgeColor: "transparent"
    property real glyphSize
    property real imageInset

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: icon.badgeColor
    }
    SymbolItem {
        anchors.fill: parent
        visible: icon.glyphKind === "symbol"
        name: icon.glyphKind === "symbol" ? icon.glyph : ""
        color: icon.color
        size: icon.glyphSize
    }
    // A typed glyph or an image only where the icon has one: most show a symbol, and an
    // icon is made with each row a keystroke adds. What is loaded reaches the icon through
    // its loader: the linter holds a component to the ids inside it. A row given a new
    // look takes its glyph's kind and its glyph one after the other: neither part loads
    // what belongs to the other kind meanwhile.
    Loader {
        anchors.fill: parent
        anchors.margins: icon.glyphKind === "image" ? icon.imageInset : 0
        sourceComponent: icon.glyphKind === "text" ? typedGlyph : icon.glyphKind === "image" ? imageGlyph : null
    }
    Component {
        id: typedGlyph
        Text {
            readonly property KindIconView view: parent.parent as KindIconView
            text: view.glyph
            textFormat: Text.PlainText
            color: view.color
            font.bold: true
            font.pixelSize: Math.max(1, Math.round(view.glyphSize))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.round(view.glyphSize / 2))
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Component {
        id: imageGlyph
        Image {
            readonly property KindIconView view: parent.parent as KindIconView
            // An image's address, never a symbol's name or a typed glyph.
            source: view.glyph.startsWith("image://") ? view.glyph : ""
            smooth: true
            // The icon store keeps the images already.
            cache: false
        }
    }
}
