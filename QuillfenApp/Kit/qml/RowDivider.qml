import QtQuick
import Quillfen.Kit

// The hairline between two rows of a settings list.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Qt.rgba(Kit.palette.line.r, Kit.palette.line.g, Kit.palette.line.b, Kit.palette.line.a * 0.6)
}
