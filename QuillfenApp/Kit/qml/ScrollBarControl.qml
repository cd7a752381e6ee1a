import QtQuick
import Quillfen.Kit
import Quillfen.UI.Qt

// A scrolling page's bar, in the window's colours.
FadingScrollBar {
    handleColor: Kit.palette.faint
    pressedColor: Kit.palette.muted
}
