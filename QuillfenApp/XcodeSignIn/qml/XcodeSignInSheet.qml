import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.RuntimesPane
import Quillfen.XcodeSignIn

// qmllint disable unqualified
// (The popup's content component reads this file's ids, which Qt 6.4's linter does not follow.)

// The Apple Developer sign-in over the settings window, made for one showing: the header,
// Apple's page under its address bar, the cover once signed in, a failed save's note and
// the status row with Cancel. It goes when the model stops signing in.
Item {
    id: holder
    required property RuntimesPaneController runtimes
    required property XcodeSignIn service
    readonly property var xcode: runtimes.xcode

    AppleSignInBrowser {
        id: session
        service: holder.service
    }

    // The settings window, fitted onto its screen again once the sheet has gone, however
    // it went.
    property var shownIn: null
    Component.onCompleted: {
        shownIn = Window.window;
        session.prepare();
        sheet.open();
    }
    Component.onDestruction: service.fitWindow(shownIn)

    T.Popup {
        id: sheet
        objectName: "signInSheet"
        parent: T.Overlay.overlay
        readonly property size fitted: holder.service.sheetSize(parent ? parent.width : 0, parent ? parent.height : 0)
        modal: true
        dim: true
        width: fitted.width
        height: fitted.height
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 20
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        // However it goes (Cancel, Escape), the model stops signing in.
        onClosed: holder.runtimes.cancelSignIn()
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: Rectangle {
            radius: 14
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.edge
        }

        contentItem: Loader {
            sourceComponent: body
        }
    }

    Component {
        id: body
        Column {
            id: content
            spacing: 12

            MenuHeader {
                objectName: "signInHeader"
                width: content.width
                title: "Sign in to Apple Developer"
                subtitle: "Apple's own page. Quillfen never sees your password: it keeps only the session Apple gives this page, in your keyring, to download Xcode. Sign out removes it."
            }

            Item {
                id: frame
                objectName: "browserFrame"
                width: content.width
                height: content.height - y - (failure.visible ? failure.height + content.spacing : 0)
                        - statusRow.height - content.spacing
                Rectangle {
                    id: clip
                    anchors.fill: parent
                    radius: 8
                    clip: true
                    color: Kit.palette.surfaceSoft
                    AddressBar {
                        id: addressBar
                        width: parent.width
                        browser: session
                        webView: web.item
                    }
                    Item {
                        anchors.top: addressBar.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        // The web view's own file: its engine loads with the profile,
                        // not with this sheet.
                        Loader {
                            id: web
                            anchors.fill: parent
                            readonly property bool ready: session.profile !== null
                            function load() {
                                if (ready && status === Loader.Null)
                                    setSource(Qt.resolvedUrl("SignInWebView.qml"), {profile: session.profile});
                            }
                            onReadyChanged: load()
                            Component.onCompleted: load()
                            onLoaded: session.start(item)
                        }
                        SignedInCover {
                            objectName: "signedInCover"
                            anchors.fill: parent
                            opacity: session.saving ? 1 : 0
                            visible: opacity > 0
                            Behavior on opacity {
                                enabled: Kit.durations[Kit.State] > 0
                                MotionNumber { motion: Kit.State }
                            }
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: Kit.palette.edge
                }
            }

            FailureNote {
                id: failure
                objectName: "signInFailure"
                width: content.width
                visible: detail !== ""
                title: "Couldn't keep the session in your keyring"
                detail: holder.xcode.appleError ?? ""
            }

            Item {
                id: statusRow
                objectName: "signInStatus"
                width: content.width
                height: Math.max(statusText.implicitHeight, cancel.implicitHeight)
                Accessible.role: Accessible.Grouping
                Spinner {
                    id: spinner
                    objectName: "signInSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: session.spinner
                    size: 14
                }
                Text {
                    id: statusText
                    objectName: "statusLine"
                    anchors.verticalCenter: parent.verticalCenter
                    x: spinner.visible ? spinner.width + 8 : 0
                    width: cancel.x - x - 12
                    text: session.statusLine
                    wrapMode: Text.Wrap
                    font: Kit.regular12
                    color: Kit.palette.muted
                }
                PillButton {
                    id: cancel
                    objectName: "signInCancel"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Cancel"
                    onClicked: sheet.close()
                }
            }
        }
    }
}
