import QtQuick
import Quillfen.Kit
import Quillfen.PopupPane

// A part chip of the Popup pane: it opens the part's menu, and draws open while that
// menu is open anywhere; its own pop-over shows only a menu opened from a chip.
ChipButton {
    id: chip
    required property PopupPaneController pane
    property string menu

    isOpen: chip.pane.openMenu === chip.menu
    onClicked: chip.pane.toggle(chip.menu, null)

    MenuPopover {
        isOpen: chip.pane.openMenu === chip.menu && chip.pane.openPart === undefined
        onClose: chip.pane.close(chip.menu, null)
        // Made by the pop-over, away from this file: it is handed what it shows.
        menu: Component {
            PopupMenu {}
        }
        menuProperties: ({pane: chip.pane, menu: chip.menu})
        onMenuMade: item => (item as PopupMenu).menu = Qt.binding(() => chip.menu)
    }
}
