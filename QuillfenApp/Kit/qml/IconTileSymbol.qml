import QtQuick
import Quillfen.Kit

// The symbol inside an IconTile of `size`: semibold at 0.45 of the tile. The row's title
// says what it is, so assistive technologies skip it.
Symbol {
    property real size: 28
    pointSize: 0.45 * size
    weight: Font.DemiBold
}
