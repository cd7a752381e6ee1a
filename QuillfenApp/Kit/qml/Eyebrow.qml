import QtQuick
import Quillfen.Kit

// The small upper-case caption above a heading.
Text {
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 1
    font.capitalization: Font.AllUppercase
    color: Kit.palette.muted
}
