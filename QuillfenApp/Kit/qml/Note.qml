import QtQuick
import Quillfen.Kit

// A muted explanatory paragraph, wrapped, never cut; padded 6 above and below on request.
Text {
    property bool padded: false
    width: parent ? parent.width : implicitWidth
    topPadding: padded ? 6 : 0
    bottomPadding: padded ? 6 : 0
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font: Kit.regular12
    color: Kit.palette.muted
}
