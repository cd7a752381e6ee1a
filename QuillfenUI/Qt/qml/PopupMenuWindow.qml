import QtQuick
import QtQuick.Controls
import Quillfen.UI.Qt

// The popup's context menu, in a window of its own as big as its entries: inside the
// popup's window it would be cut at that window's edges, and a one-row popup is short.
// Choices go to `actions`, which toggles the style; a toggle only shows the current value.
Window {
    id: menuWindow
    required property PopupViewState popup
    required property PopupMenuActions actions
    property alias menu: entries
    objectName: "popupMenuWindow"
    flags: Qt.Popup | Qt.FramelessWindowHint
    color: "transparent"
    width: entries.fitWidth
    height: Math.ceil(entries.implicitHeight)
    onVisibleChanged: {
        if (!visible)
            entries.close()
    }
    Menu {
        id: entries
        objectName: "popupMenu"
        // As wide as its widest entry, so none is cut short.
        readonly property int fitWidth: {
            let widest = 0
            for (let i = 0; i < entries.count; ++i) {
                const item = entries.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return Math.ceil(widest + entries.leftPadding + entries.rightPadding)
        }
        x: 0
        y: 0
        // The window is its size: nothing to keep it inside.
        margins: -1
        width: entries.fitWidth
        height: entries.implicitHeight
        onClosed: menuWindow.close()
        MenuItem {
            text: "Details of the Selected Item"
            checkable: true
            checked: menuWindow.popup.showDetails
            onTriggered: {
                menuWindow.actions.perform("toggleDetails")
                checked = Qt.binding(() => menuWindow.popup.showDetails)
            }
        }
        MenuItem {
            text: "Key Hints"
            checkable: true
            checked: menuWindow.popup.showHints
            onTriggered: {
                menuWindow.actions.perform("toggleHints")
                checked = Qt.binding(() => menuWindow.popup.showHints)
            }
        }
        MenuItem {
            text: "Descriptions in Rows"
            checkable: true
            checked: menuWindow.popup.showDescriptionsSetting
            onTriggered: {
                menuWindow.actions.perform("toggleDescriptions")
                checked = Qt.binding(() => menuWindow.popup.showDescriptionsSetting)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: "Reset Size"
            onTriggered: menuWindow.actions.perform("resetSize")
        }
        MenuItem {
            text: "Quillfen Settings…"
            onTriggered: menuWindow.actions.perform("openSettings")
        }
    }
}
