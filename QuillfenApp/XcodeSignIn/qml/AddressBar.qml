import QtQuick
import QtQuick.Templates as T
import Quillfen.Kit
import Quillfen.XcodeSignIn

// Back, Reload or Stop, and the address with its lock, over the page's progress line.
Rectangle {
    id: bar
    required property AppleSignInBrowser browser
    // The sheet's web view, once there is one.
    property var webView: null
    property bool detailsOpen: false

    readonly property color tone: browser.secure ? (Kit.palette.dark ? "#30D158" : "#34C759")
                                                 : (Kit.palette.dark ? "#FF9F0A" : "#FF9500")
    implicitHeight: 44
    color: Kit.palette.surface

    Row {
        id: controls
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        CircleIconButton {
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.left"
            enabled: bar.browser.canGoBack
            opacity: enabled ? 1 : 0.4
            T.ToolTip.visible: hovered
            T.ToolTip.text: "Back"
            Accessible.name: "Back"
            onClicked: if (bar.webView) bar.webView.goBack()
        }
        CircleIconButton {
            objectName: "reloadButton"
            anchors.verticalCenter: parent.verticalCenter
            symbol: bar.browser.loading ? "xmark" : "arrow.clockwise"
            T.ToolTip.visible: hovered
            T.ToolTip.text: bar.browser.loading ? "Stop" : "Reload"
            Accessible.name: bar.browser.loading ? "Stop loading" : "Reload"
            onClicked: {
                if (!bar.webView)
                    return;
                if (bar.browser.loading)
                    bar.webView.stop();
                else
                    bar.webView.reload();
            }
        }
        Rectangle {
            objectName: "addressField"
            anchors.verticalCenter: parent.verticalCenter
            width: controls.width - x
            height: 28
            radius: 14
            color: Kit.palette.surfaceSoft
            border.width: 1
            border.color: Kit.palette.edge
            Accessible.role: Accessible.Grouping
            Accessible.name: "Address"

            T.AbstractButton {
                id: lock
                objectName: "lockButton"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                enabled: bar.browser.hasAddress
                Accessible.name: bar.browser.lockLabel
                contentItem: Symbol {
                    objectName: "lockSymbol"
                    name: bar.browser.secure ? "lock.fill" : "lock.open.fill"
                    pointSize: 11
                    weight: Font.DemiBold
                    color: bar.tone
                    opacity: lock.enabled ? 1 : 0.4
                }
                T.ToolTip.visible: hovered
                T.ToolTip.text: bar.browser.lockHelp
                onClicked: bar.detailsOpen = true
            }
            Text {
                objectName: "addressText"
                anchors.left: lock.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.StyledText
                elide: Text.ElideMiddle
                font: Kit.regular12
                color: Kit.palette.muted
                text: bar.browser.hasAddress
                    ? bar.browser.addressScheme + "<font color=\"" + Kit.palette.ink + "\"><b>"
                      + bar.browser.addressHost + "</b></font>" + bar.browser.addressPath
                    : "Opening…"
                HoverHandler { id: addressHover }
                T.ToolTip.visible: addressHover.hovered && bar.browser.address !== ""
                T.ToolTip.text: bar.browser.address
            }
        }
    }

    ProgressLine {
        objectName: "progressLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        value: bar.browser.progress
        shown: bar.browser.loading
    }

    T.Popup {
        id: detailsPopup
        objectName: "connectionDetails"
        parent: lock
        y: lock.height + 6
        visible: bar.detailsOpen
        padding: 0
        width: 340
        height: implicitContentHeight
        focus: true
        onClosed: bar.detailsOpen = false
        background: Rectangle {
            radius: 10
            color: Kit.palette.surface
            border.width: 1
            border.color: Kit.palette.edge
        }
        contentItem: ConnectionDetails {
            browser: bar.browser
            onShowCertificate: {
                certificates.chain = bar.browser.chain;
                certificates.open();
            }
        }
    }
    CertificatePanel {
        id: certificates
    }
}
