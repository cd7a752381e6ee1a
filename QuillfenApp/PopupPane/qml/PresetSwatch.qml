import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane

// A preset's thumbnail: a prompt line over a miniature popup of three rows, the middle
// one selected, in the preset's colours.
PresetSwatchPainter {
    id: swatch
    property var preset
    property bool macOSDark
    // Without a background of its own the miniature takes the desktop's look.
    readonly property color desktopGround: swatch.macOSDark ? "#2A2A2E" : "#F2F2F4"

    height: implicitHeight
    fill: Kit.palette.surfaceSoft
    muted: Kit.palette.muted
    edge: Kit.palette.line
    background: swatch.preset.hasBackground ? swatch.preset.background : swatch.desktopGround
    backgroundEnd: swatch.preset.hasBackground ? swatch.preset.backgroundEnd : swatch.desktopGround
    match: swatch.preset.match
    name: swatch.preset.text
    description: swatch.preset.description
}
