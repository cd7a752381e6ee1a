pragma ComponentBehavior: Bound

import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The simulator platforms of one Xcode: the runtimes installed for it, each removable,
// and the platforms it can still get, each with its install. Every showing lists them
// again.
Column {
    id: popover
    required property RuntimesPaneController runtimes
    required property string xcode
    readonly property var listing: runtimes.platforms(xcode, runtimes.revision)

    objectName: "platformsPopover"
    width: 400
    spacing: 8
    leftPadding: 4
    rightPadding: 4
    Component.onCompleted: runtimes.loadPlatforms(xcode)

    MenuHeader {
        width: popover.width - 8
        title: "Simulator platforms"
        subtitle: popover.listing.subtitle
    }
    LoadingNote {
        objectName: "platformsLoading"
        visible: popover.listing.state === "loading"
        width: popover.width - 8
        height: Math.max(80, implicitHeight)
        text: "Asking Xcode…"
    }
    Column {
        visible: popover.listing.state === "failed"
        width: popover.width - 8
        topPadding: 6
        bottomPadding: 6
        FailureNote {
            objectName: "platformsFailure"
            title: popover.listing.failureTitle ?? ""
            detail: popover.listing.failure ?? ""
            collapsed: true
            canRetry: true
            onRetry: popover.runtimes.loadPlatforms(popover.xcode)
        }
    }
    Column {
        objectName: "platformList"
        visible: popover.listing.state === "loaded"
        width: popover.width - 8
        Note {
            objectName: "noRuntimeNote"
            visible: (popover.listing.noneNote ?? "") !== ""
            padded: true
            text: popover.listing.noneNote ?? ""
        }
        Repeater {
            model: popover.listing.runtimes ?? []
            delegate: RuntimeRow {
                required property var modelData
                width: popover.width - 8
                runtimes: popover.runtimes
                xcode: popover.xcode
                runtime: modelData
            }
        }
        Repeater {
            model: popover.listing.downloadable ?? []
            delegate: Column {
                id: downloadable
                required property var modelData
                width: popover.width - 8
                RowDivider {}
                PlatformRow {
                    width: downloadable.width
                    runtimes: popover.runtimes
                    xcode: popover.xcode
                    platform: downloadable.modelData
                }
            }
        }
        RowDivider { visible: (popover.listing.allNote ?? "") !== "" }
        Note {
            objectName: "allInstalledNote"
            visible: (popover.listing.allNote ?? "") !== ""
            padded: true
            text: popover.listing.allNote ?? ""
        }
    }
}
