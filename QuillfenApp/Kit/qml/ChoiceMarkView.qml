import QtQuick
import Quillfen.Kit

// The mark in front of a choice's title: a symbol or a colour dot, centred in a column
// 16 points wide whatever the symbol's own width.
Item {
    id: mark
    enum Kind { None, Symbol, Dot }
    property int kind: ChoiceMarkView.Kind.None
    property string symbol
    property color dot

    implicitWidth: 16
    implicitHeight: kind === ChoiceMarkView.Kind.Symbol ? glyph.implicitHeight
                  : kind === ChoiceMarkView.Kind.Dot ? swatch.height : 0
    Accessible.ignored: true

    Symbol {
        id: glyph
        objectName: "markSymbol"
        anchors.centerIn: parent
        visible: mark.kind === ChoiceMarkView.Kind.Symbol
        name: mark.symbol
        pointSize: 12
        weight: Font.Medium
        color: Kit.palette.muted
    }
    Rectangle {
        id: swatch
        objectName: "markDot"
        anchors.centerIn: parent
        visible: mark.kind === ChoiceMarkView.Kind.Dot
        width: 11
        height: 11
        radius: 5.5
        color: mark.dot
        border.width: 1
        border.color: Kit.palette.edge
    }
}
