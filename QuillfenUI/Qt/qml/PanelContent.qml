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
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: menu.popup()
    }
    Menu {
        id: menu
        objectName: "popupMenu"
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
