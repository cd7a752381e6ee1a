import QtQuick
import Quillfen.Kit
import Quillfen.RuntimesPane

// The Runtimes section's tabs, with the Other Managers badge.
PageTabBar {
    id: bar
    required property RuntimesPaneController runtimes

    objectName: "runtimesTabs"
    tabs: runtimes.tabs
    selection: runtimes.tab
    badges: runtimes.badges
    onSelected: value => bar.runtimes.tab = value
}
