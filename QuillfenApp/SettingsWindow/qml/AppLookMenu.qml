import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.SettingsWindow

// qmllint disable unqualified
// (Its components read this file's ids; Qt 6.4's linter does not follow ids into a component.)
// The top bar's capsule with the app's look in brief; it opens the menu of modes and
// colours, which previews as the arrows move and puts the look back on Escape.
T.AbstractButton {
    id: button
    required property SettingsController settings

    objectName: "appLookMenu"
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: settings.lookLabel
    onClicked: settings.toggleLookMenu()
    // The menu's width, which the pop-over centres on: taken from each menu as it is made.
    property real menuWidth: 230

    background: FloatingCapsule {}
    contentItem: Row {
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.settings.modeSymbol
            pointSize: 12
            weight: Font.DemiBold
            color: Kit.palette.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.settings.modeName
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Kit.palette.ink
        }
        Rectangle {
            objectName: "lookAccentDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Kit.palette.accent
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            pointSize: 9
            weight: Font.Bold
            color: Kit.palette.ink
        }
    }
    PointingHand {}
    HelpTip {
        tipName: "lookHelp"
        describes: false
        shows: !button.settings.lookMenuOpen
        text: "Quillfen's look: light or dark, and its colors. The popup has its own under Popup."
    }

    // Hung from the button's bottom-right corner, which stays put while the label's width
    // follows the previewed look; as far left as keeps it 8 points inside the window's edge,
    // 20 points beyond the button.
    Item {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 1
        height: 1
        MenuPopover {
            atPoint: true
            point: Qt.point(12 - (button.menuWidth + 24) / 2, 0)
            isOpen: button.settings.lookMenuOpen
            onClose: button.settings.closeLookMenu()
            onMenuMade: item => button.menuWidth = item.implicitWidth
            menu: Component {
                // Of a fixed size, so the pop-over sizes to the list and never the other way.
                Item {
                    // 230 points, or wider where this desktop's font needs it for the key
                    // hints' captions to show whole.
                    implicitWidth: Math.max(230, choices.footerWidth)
                    implicitHeight: choices.implicitHeight
                    ChoiceList {
                        id: choices
                        objectName: "lookChoices"
                        width: parent.implicitWidth
                        previews: true
                        // Made once for each showing of the menu.
                        items: button.settings.lookItems()
                        onChosen: id => button.settings.chooseLookItem(id)
                        onRestore: button.settings.restoreLook()
                        onClose: button.settings.closeLookMenu()
                    }
                }
            }
        }
    }
}
