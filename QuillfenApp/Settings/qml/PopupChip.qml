import QtQuick
import Quillfen.Kit
import Quillfen.Settings

// qmllint disable unqualified
// (The linter takes this file's ids, used inside its delegates and components, for
// names from outside; they resolve, and the view tests fail on any QML warning.)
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
        menu: Component {
            PopupMenu {
                pane: chip.pane
                menu: chip.menu
            }
        }
    }
}
