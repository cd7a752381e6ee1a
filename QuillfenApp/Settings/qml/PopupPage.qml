import QtQuick
import Quillfen.Settings

// The Popup section: the live preview in a mock terminal over the pane's cards.
Column {
    id: page
    required property PopupPaneController pane
    property real pageHeight: 860
    spacing: 20

    TerminalMock {
        objectName: "terminalMock"
        width: page.width
        pane: page.pane
        maxHeight: Math.max(page.pageHeight - 370, 170)
    }
    PopupPane {
        objectName: "popupPane"
        width: page.width
        pane: page.pane
    }
}
