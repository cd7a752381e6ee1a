import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// "Simulators…" on an installed Xcode's row: opens the pop-over of its simulator platforms.
PillButton {
    id: button
    required property RuntimesPaneController runtimes
    required property string xcode
    property bool open: false

    objectName: "simulatorsButton"
    text: "Simulators…"
    Accessible.name: "Simulator platforms for Xcode " + xcode
    T.ToolTip.visible: hovered
    T.ToolTip.text: "iOS, watchOS, tvOS and visionOS simulators for Xcode " + xcode + ", from Apple"
    onClicked: open = true

    MenuPopover {
        isOpen: button.open
        onClose: button.open = false
        // Made by the pop-over, away from this file: it is handed what it shows.
        menuProperties: ({ runtimes: button.runtimes, xcode: button.xcode })
        menu: Component {
            PlatformsPopover {}
        }
    }
}
