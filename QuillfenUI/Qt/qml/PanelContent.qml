import QtQuick
import QtQuick.Controls
import Quillfen.UI.Qt

// The panel's root: the popup and its context menu. Menu choices go to `actions`,
// which toggles the style; a toggle only shows the current value.
Item {
    id: content
    required property PopupViewState popup
    required property PopupMenuActions actions

    function choose(action) {
        content.actions.perform(action)
    }

    PopupView {
        anchors.fill: parent
        popup: content.popup
    }
    MouseArea {
        id: rightClicks
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => {
            const at = rightClicks.mapToGlobal(mouse.x, mouse.y)
            content.actions.showMenuWindow(menuWindow, Qt.point(Math.round(at.x), Math.round(at.y)))
            menu.open()
        }
    }
    // The menu has a window of its own, as big as its entries: inside the popup's window
    // it would be cut at that window's edges, and a one-row popup is short.
    Window {
        id: menuWindow
        objectName: "popupMenuWindow"
        flags: Qt.Popup | Qt.FramelessWindowHint
        color: "transparent"
        width: menu.fitWidth
        height: Math.ceil(menu.implicitHeight)
        onVisibleChanged: {
            if (!visible)
                menu.close()
        }
        Menu {
            id: menu
            objectName: "popupMenu"
            // As wide as its widest entry, so none is cut short.
            readonly property int fitWidth: {
                let widest = 0
                for (let i = 0; i < menu.count; ++i) {
                    const item = menu.itemAt(i)
                    if (item)
                        widest = Math.max(widest, item.implicitWidth)
                }
                return Math.ceil(widest + menu.leftPadding + menu.rightPadding)
            }
            x: 0
            y: 0
            // The window is its size: nothing to keep it inside.
            margins: -1
            width: menu.fitWidth
            height: menu.implicitHeight
            onClosed: menuWindow.close()
            MenuItem {
                text: "Details of the Selected Item"
                checkable: true
                checked: content.popup.showDetails
                onTriggered: {
                    content.choose("toggleDetails")
                    checked = Qt.binding(() => content.popup.showDetails)
                }
            }
            MenuItem {
                text: "Key Hints"
                checkable: true
                checked: content.popup.showHints
                onTriggered: {
                    content.choose("toggleHints")
                    checked = Qt.binding(() => content.popup.showHints)
                }
            }
            MenuItem {
                text: "Descriptions in Rows"
                checkable: true
                checked: content.popup.showDescriptionsSetting
                onTriggered: {
                    content.choose("toggleDescriptions")
                    checked = Qt.binding(() => content.popup.showDescriptionsSetting)
                }
            }
            MenuSeparator {}
            MenuItem {
                text: "Reset Size"
                onTriggered: content.choose("resetSize")
            }
            MenuItem {
                text: "Quillfen Settings…"
                onTriggered: content.choose("openSettings")
            }
        }
    }
}
