import QtQuick
import Quillfen.Kit
import Quillfen.TerminalPane

// Hangs the look menu on its parent, an element standing for `target`: shown while the
// target is the open one, attached to the parent's frame or, with `atPoint`, to `point`.
// The element calls `look.toggle(target)` when clicked; a pop-over the system dismissed
// closes its target only while it is still the open one, so opening another element
// does not close the new menu.
//
// Elements made by count take another part's target when the parts move, and the menu
// then opens on the element that now stands for the open target. It opens while the
// element's bindings are still being brought up to date, so the menu binds to the
// element's target rather than taking a copy made before the target changed.
MenuPopover {
    id: host
    required property LookController look
    required property var target

    isOpen: look.open !== undefined && look.isOpen(target)
    padding: 0
    // Made by the pop-over, away from this file: it is handed what it shows, and the
    // target is bound once the menu exists.
    menu: Component {
        LookMenu {}
    }
    menuProperties: ({look: host.look, target: host.target})
    onMenuMade: item => (item as LookMenu).target = Qt.binding(() => host.target)
    onClose: look.dismiss(target)
}
