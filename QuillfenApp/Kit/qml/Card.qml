import QtQuick
import Quillfen.Kit

// The unit of every page: its children padded 20 on a full-width surface with the shadow;
// as tall as they are.
Surface {
    id: card
    default property alias body: column.data
    cornerRadius: 22
    shadow: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 40

    Column {
        id: column
        x: 20
        y: 20
        width: card.width - 40
    }
}
