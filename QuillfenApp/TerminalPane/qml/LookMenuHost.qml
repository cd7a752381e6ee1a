import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// qmllint disable unqualified
// Hangs the look menu on its parent, an element standing for `target`: shown while the
// target is the open one, attached to the parent's frame or, with `atPoint`, to `point`.
// The element calls `look.toggle(target)` when clicked; a pop-over the system dismissed
// closes its target only while it is still the open one, so opening another element
// does not close the new menu.
//
// Elements made by count take another part's target when the parts move: the menu then
// opens on the element that now stands for the open target. It is made while the host's
// bindings are still being updated, so its target follows the host's rather than keeping
// the one it was made with.
MenuPopover {
    id: host
    required property LookController look
    required property var target

    isOpen: look.open !== undefined && look.isOpen(target)
    padding: 0
    menu: Component {
        LookMenu { }
    }
    menuProperties: ({look: host.look, target: host.target})
    onMenuMade: item => item.target = Qt.binding(() => host.target)
    onClose: look.dismiss(target)
}
