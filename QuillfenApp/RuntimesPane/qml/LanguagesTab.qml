import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// The Languages tab: a failed load above, the list of runtimes on the left and the
// chosen one's detail on the right.
Column {
    id: tab
    required property RuntimesPaneController runtimes
    // The height it fills, its list and detail scrolling each on its own; 0: as tall as
    // its content.
    property real viewHeight: 0
    signal openManagers()

    objectName: "languagesTab"
    spacing: 12

    FailureNote {
        id: loadFailure
        objectName: "loadFailure"
        visible: tab.runtimes.loadError !== ""
        width: tab.width
        title: "Couldn't read the installed versions"
        detail: tab.runtimes.loadError
        collapsed: true
        canRetry: true
        onRetry: tab.runtimes.retryLoad()
    }

    Row {
        id: columns
        // Room left beside the shadows, which the scrolled areas would cut.
        readonly property real shade: 12
        readonly property bool fills: tab.viewHeight > 0
        width: tab.width
        height: fills ? Math.max(0, tab.viewHeight - (loadFailure.visible ? loadFailure.height + tab.spacing : 0))
                      : Math.max(list.implicitHeight, detail.implicitHeight) + 2 * shade
        spacing: 16 - 2 * shade
        x: -shade
        Flickable {
            objectName: "languageScroll"
            width: 236 + 2 * columns.shade
            height: columns.height
            clip: columns.fills
            interactive: columns.fills
            contentWidth: width
            contentHeight: list.implicitHeight + 2 * columns.shade
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBarControl {}
            LanguageList {
                id: list
                x: columns.shade
                y: columns.shade
                width: 236
                runtimes: tab.runtimes
            }
        }
        Flickable {
            objectName: "detailScroll"
            width: tab.width - 236 - 16 + 2 * columns.shade
            height: columns.height
            clip: columns.fills
            interactive: columns.fills
            contentWidth: width
            contentHeight: detail.implicitHeight + 2 * columns.shade
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBarControl {}
            LanguageDetail {
                id: detail
                x: columns.shade
                y: columns.shade
                width: tab.width - 236 - 16
                runtimes: tab.runtimes
                entry: tab.runtimes.detail
                onOpenManagers: tab.openManagers()
            }
        }
    }
}
