import QtQuick
import Quillfen.Kit
import Quillfen.UI.Qt
import Quillfen.PopupPane
import Quillfen.TerminalPane

// One kind's icon as the popup draws it, its colour, "Default" while it has an
// override, and the picker for its glyph.
Item {
    id: iconRow
    required property PopupPaneController pane
    property var row
    property bool picking: false

    implicitHeight: line.implicitHeight + 14
    height: implicitHeight

    Row {
        id: line
        y: 7
        width: parent.width
        spacing: 12
        IconTile {
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            cornerRadius: 10
            Accessible.ignored: true
            // Made afresh for each look, so its glyph and the glyph's kind change together.
            Repeater {
                model: [iconRow.row]
                delegate: KindIconView {
                    required property var modelData
                    objectName: "kindIcon"
                    width: 24
                    height: 24
                    glyphKind: modelData.glyphKind
                    glyph: modelData.glyph
                    color: modelData.color
                    badgeColor: modelData.badgeColor
                    glyphSize: modelData.glyphSize
                    imageInset: modelData.imageInset
                }
            }
        }
        TitleStack {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, iconRow.width - 36 - controls.width - 3 * 12 - 8)
            title: iconRow.row.title
            subtitle: iconRow.row.subtitle
            // Wraps rather than cut: this desktop's fonts run wider than the row was drawn for.
        }
        Row {
            id: controls
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            LinkButton {
                objectName: "iconDefault"
                anchors.verticalCenter: parent.verticalCenter
                visible: iconRow.row.hasOverride
                text: "Default"
                onClicked: iconRow.pane.resetIcon(iconRow.row.kind)
                HelpTip {
                    text: "Back to the " + iconRow.row.title.toLowerCase() + " icon and color Quillfen comes with"
                }
            }
            ColorWell {
                objectName: "iconColor"
                anchors.verticalCenter: parent.verticalCenter
                title: iconRow.row.title + " icon color"
                color: iconRow.row.color
                onPicked: newColor => iconRow.pane.setIconColor(iconRow.row.kind, newColor)
            }
            PillButton {
                id: change
                objectName: "iconChange"
                anchors.verticalCenter: parent.verticalCenter
                text: "Change\u2026"
                onClicked: iconRow.picking = true
                MenuPopover {
                    isOpen: iconRow.picking
                    onClose: iconRow.picking = false
                    // Made by the pop-over, away from this file: it is handed what it
                    // shows, and the kind is bound once the picker exists.
                    menu: Component {
                        IconPicker {}
                    }
                    menuProperties: ({pane: iconRow.pane, kind: iconRow.row.kind, kindTitle: iconRow.row.title})
                    onMenuMade: item => {
                        const picker = item as IconPicker
                        picker.kind = Qt.binding(() => iconRow.row.kind)
                        picker.kindTitle = Qt.binding(() => iconRow.row.title)
                    }
                }
            }
        }
    }
}
