import QtQuick
import QtQuick.Controls

// The scrolling list of rows, built only for the rows in view.
ListView {
    id: list
    required property var popup

    clip: true
    model: popup.rows
    topMargin: 4
    bottomMargin: 4
    leftMargin: 4
    rightMargin: 4
    boundsBehavior: Flickable.StopAtBounds
    highlightFollowsCurrentItem: false
    ScrollBar.vertical: ScrollBar {
        policy: list.popup.maxVisibleRows < list.popup.count ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    delegate: SuggestionRow {
        popup: list.popup
        width: list.width - list.leftMargin - list.rightMargin
    }

    // Scrolling follows the selection only in a list on screen: a list shown for the
    // first time starts at its top.
    function onScreen() {
        return list.height > 0 && list.Window.window !== null && list.Window.window.visible
    }
    Connections {
        target: list.popup
        function onSelectionMoved(index) {
            if (index >= 0 && list.onScreen())
                list.positionViewAtIndex(index, ListView.Contain)
        }
        function onListReplaced(index) {
            if (index >= 0 && list.onScreen())
                list.positionViewAtIndex(index, ListView.Beginning)
        }
    }
}
