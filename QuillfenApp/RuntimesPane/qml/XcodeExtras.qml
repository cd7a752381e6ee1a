pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane

// Xcode's own rows: the Apple Developer account, the administrator helper (when the build
// has one) and the first-launch setup of each new Xcode.
Column {
    id: extras
    required property RuntimesPaneController runtimes
    readonly property var info: runtimes.xcode
    property bool confirmingSignOut: false

    objectName: "xcodeExtras"
    width: parent ? parent.width : implicitWidth
    spacing: 0
    // Each time it is shown, it asks whether a session is saved.
    onVisibleChanged: if (visible) runtimes.checkAppleSession()
    Component.onCompleted: if (visible) runtimes.checkAppleSession()

    RowDivider {}
    SettingRow {
        objectName: "appleRow"
        title: "Apple Developer account"
        subtitle: extras.info.appleSubtitle
        Row {
            PillButton {
                objectName: "signIn"
                visible: extras.info.appleState !== "in"
                enabled: extras.info.appleState === "out"
                text: "Sign In…"
                Accessible.name: "Sign in to Apple Developer"
                onClicked: extras.runtimes.signIn()
            }
            PillButton {
                objectName: "signOut"
                visible: extras.info.appleState === "in"
                text: "Sign Out…"
                Accessible.name: "Sign out of Apple Developer"
                onClicked: extras.confirmingSignOut = true
            }
        }
    }
    Column {
        visible: extras.info.appleError !== ""
        width: extras.width
        bottomPadding: 6
        FailureNote {
            objectName: "sessionFailure"
            title: "Something went wrong with your Apple Developer session"
            detail: extras.info.appleError
            collapsed: true
        }
    }
    Column {
        objectName: "helperGroup"
        visible: extras.info.helper !== undefined
        width: extras.width
        RowDivider {}
        SettingRow {
            objectName: "helperRow"
            title: "Administrator helper"
            subtitle: extras.info.helper?.subtitle ?? ""
            Row {
                spacing: 8
                Spinner {
                    objectName: "helperSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: extras.info.helperWorking
                    Accessible.name: "Working"
                }
                PillButton {
                    objectName: "helperButton"
                    kind: extras.info.helper?.prominent ? PillButton.Kind.Prominent : PillButton.Kind.Secondary
                    enabled: !extras.info.helperWorking
                    text: extras.info.helper?.button ?? ""
                    T.ToolTip.visible: hovered && (extras.info.helper?.help ?? "") !== ""
                    T.ToolTip.text: extras.info.helper?.help ?? ""
                    onClicked: extras.runtimes.helperAction()
                }
            }
        }
        Column {
            visible: extras.info.helperError !== ""
            width: extras.width
            bottomPadding: 6
            FailureNote {
                objectName: "helperFailure"
                title: "Couldn't change the administrator helper"
                detail: extras.info.helperError
                collapsed: true
            }
        }
    }
    Repeater {
        model: extras.info.setups
        delegate: Column {
            id: setup
            required property var modelData
            width: extras.width
            RowDivider {}
            SettingRow {
                objectName: "setupRow-" + setup.modelData.version
                title: setup.modelData.title
                subtitle: "Accepts Xcode's licence and installs its system components, after one administrator password, as Xcode itself does on its first launch."
                Row {
                    spacing: 8
                    Spinner {
                        objectName: "setupSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: setup.modelData.working
                        Accessible.name: "Working"
                    }
                    PillButton {
                        objectName: "finishSetup"
                        kind: PillButton.Kind.Prominent
                        enabled: !setup.modelData.working
                        text: "Finish Setup"
                        Accessible.name: setup.modelData.title
                        onClicked: extras.runtimes.finishSetup(setup.modelData.version)
                    }
                }
            }
        }
    }

    RemoveConfirmation {
        open: extras.confirmingSignOut
        title: "Sign out of Apple Developer?"
        message: "Quillfen removes the session from your keyring. Installed Xcodes stay."
        confirmText: "Sign Out"
        onRemove: extras.runtimes.signOut()
        onClosed: extras.confirmingSignOut = false
    }
}
