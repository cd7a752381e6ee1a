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
    // icon is made with each row a keystroke adds.
    Loader {
        anchors.fill: parent
        active: icon.glyphKind === "text" || icon.glyphKind === "image"
        sourceComponent: icon.glyphKind === "text" ? typedGlyph : imageGlyph
    }
    Component {
        id: typedGlyph
        Text {
            text: icon.glyph
            textFormat: Text.PlainText
            color: icon.color
            font.bold: true
            font.pixelSize: Math.max(1, Math.round(icon.glyphSize))
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.round(icon.glyphSize / 2))
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Component {
        id: imageGlyph
        Image {
            anchors.fill: parent
            anchors.margins: icon.imageInset
            source: icon.glyph
            smooth: true
            // The icon store keeps the images already.
            cache: false
        }
    }
}
