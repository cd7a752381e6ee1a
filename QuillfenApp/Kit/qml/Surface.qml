import QtQuick
import Quillfen.Kit

// A panel behind its children: fill (glass or opaque) with an optional drop shadow under
// them, the hairline edge and the top rim over them.
Item {
    id: surface
    property real cornerRadius: 22
    property bool glass: false
    property color edge: Kit.palette.edge
    property bool shadow: true
    property real shadowBlur: 18
    property real shadowOffset: 8
    default property alias content: holder.data

    SurfacePainter {
        objectName: "surfaceBackground"
        part: SurfacePainter.Background
        anchors.fill: parent
        anchors.margins: -shadowMargin
        cornerRadius: surface.cornerRadius
        fill: surface.glass ? Kit.palette.glass : Kit.palette.surface
        shadowColor: surface.shadow ? Kit.palette.shadow : "transparent"
        shadowBlur: surface.shadowBlur
        shadowOffset: surface.shadowOffset
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    SurfacePainter {
        objectName: "surfaceOutline"
        part: SurfacePainter.Outline
        anchors.fill: parent
        cornerRadius: surface.cornerRadius
        edge: surface.edge
        highlight: Kit.palette.highlight
    }
}
