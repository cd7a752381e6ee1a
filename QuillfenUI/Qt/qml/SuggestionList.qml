import QtQuick
import QtQuick.Templates as T
import Quillfen.UI.Qt

// The scrolling list of rows, built only for the rows in view.
ListView {
    id: list
    required property PopupViewState popup
    // The host's wrapper of the popup's parts, which the rows mark for it.
    property Component partWrapper: null

    clip: true
    // Rows are made for the rows in view only: a keystroke that changes the rows' count
    // would make and drop rows beyond them too.
    cacheBuffer: 0
    model: popup.rows
    topMargin: 4
    bottomMargin: 4
    leftMargin: 4
    rightMargin: 4
    boundsBehavior: Flickable.StopAtBounds
    highlightFollowsCurrentItem: false
    T.ScrollBar.vertical: FadingScrollBar {
        policy: list.popup.maxVisibleRows < list.popup.count ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
        handleColor: list.popup.descriptionColor
        pressedColor: list.popup.textColor
    }

    // A row reaches its list through the view it is attached to, not by the list's id:
    // the linter holds a component to the ids inside it.
    delegate: SuggestionRow {
        popup: (ListView.view as SuggestionList).popup
        partWrapper: (ListView.view as SuggestionList).partWrapper
        width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
    }

    // Scrolling follows the selection only in a list on screen: a list shown for the
    // first time starts at its top.
    function onScreen() {
        return list.height > 0 && list.Window.window !== null && list.Window.window.visible
    }
    // The first row goes with the padding above it: put on the view's own edge, the padding
    // would scroll out and cut the last row shown.
    function show(index, mode) {
        if (index === 0)
            list.contentY = list.originY - list.topMargin
        else
            list.positionViewAtIndex(index, mode)
    }
    Connections {
        target: list.popup
        // Rows added after woken ones would be placed where the woken rows ended at the last
        // layout, when they had no height, and rows made to fill the view there dropped
        // again. Laid out at once only in a view that already reaches the last woken row: a
        // shorter one would drop the rows below it.
        function onRowsWokeBeforeMore(rows) {
            if (list.topMargin + (rows - 1) * list.popup.rowHeight < list.height)
                list.forceLayout()
        }
        function onSelectionMoved(index) {
            if (index >= 0 && list.onScreen())
                list.show(index, ListView.Contain)
        }
        function onListReplaced(index) {
            if (index >= 0 && list.onScreen())
                list.show(index, ListView.Beginning)
        }
    }
}
