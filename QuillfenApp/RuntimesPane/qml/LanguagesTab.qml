import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The Languages tab: a failed load above, the list of runtimes on the left and the
// chosen one's detail on the right.
Column {
    id: tab
    required property RuntimesPaneController runtimes
    signal openManagers()

    objectName: "languagesTab"
    spacing: 12

    FailureNote {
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
        width: tab.width
        spacing: 16
        LanguageList {
            width: 236
            runtimes: tab.runtimes
        }
        LanguageDetail {
            width: tab.width - 236 - 16
            runtimes: tab.runtimes
            entry: tab.runtimes.detail
            onOpenManagers: tab.openManagers()
        }
    }
}
