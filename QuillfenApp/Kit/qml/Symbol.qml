import QtQuick
import Quillfen.Kit

// A symbol named by its macOS name, as large as a font of `pointSize` would draw it.
SymbolPainter {
    property real pointSize: 13
    implicitWidth: Math.round(pointSize * 1.2)
    implicitHeight: implicitWidth
    Accessible.ignored: true
}
