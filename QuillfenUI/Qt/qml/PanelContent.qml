import QtQuick
import Quillfen.UI.Qt

// The panel's root: the popup and its context menu.
Item {
    id: content
    required property PopupViewState popup
    required property PopupMenuActions actions
    // The panel's window is filled with the background's colour (see FloatingPanel).
    required property bool backdropFilled

    function choose(action) {
        content.actions.perform(action)
    }

    PopupView {
        anchors.fill: parent
        popup: content.popup
        backdropFilled: content.backdropFilled
    }
    MouseArea {
        id: rightClicks
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => {
            const at = rightClicks.mapToGlobal(mouse.x, mouse.y)
            const window = content.menuWindow()
            content.actions.showMenuWindow(window, Qt.point(Math.round(at.x), Math.round(at.y)))
            window.menu.open()
        }
    }
    // The menu and its window, made at the first right-click: most popups never show it,
    // and Qt Quick Controls, which draw it, load with it.
    property PopupMenuWindow madeMenu: null
    function menuWindow() {
        if (!content.madeMenu)
            content.madeMenu = Qt.createComponent("PopupMenuWindow.qml").createObject(content, {
                popup: content.popup, actions: content.actions
            }) as PopupMenuWindow
        return content.madeMenu
    }
}
