import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit

// The entries of a choice list: all of them as tall as they are, or past ten entries a
// scroll view 320 points tall; rows are made as they come into view.
ListView {
    id: rows
    required property ChoiceListModel controller
    height: rows.controller.scrolls ? 320 : contentHeight + topMargin + bottomMargin
    interactive: rows.controller.scrolls
    clip: rows.controller.scrolls
    model: rows.controller.rows
    spacing: 1
    // Only the rows in view are made; more come as it scrolls. Rows that leave the view
    // wait in a pool for the next place to show, so scrolling and filtering refresh rows
    // instead of making new ones.
    cacheBuffer: 0
    reuseItems: true
    topMargin: 6
    bottomMargin: 6
    leftMargin: 6
    rightMargin: 6
    boundsBehavior: Flickable.StopAtBounds
    T.ScrollBar.vertical: T.ScrollBar {
        visible: rows.controller.scrolls
        policy: T.ScrollBar.AlwaysOn
        width: 8
        padding: 2
        contentItem: Rectangle {
            implicitWidth: 4
            radius: 2
            color: Kit.palette.faint
            opacity: 0.5
        }
    }

    // A row reaches its list through the view it is attached to: the linter holds a
    // component to the ids inside it.
    delegate: ChoiceRow {
        controller: (ListView.view as ChoiceRowsView).controller
    }
}
