import QtQuick
import Quillfen.Kit
import Quillfen.XcodeSignIn

// The lock's pop-over: whether the page came over HTTPS, whom its certificate was issued
// to and by, which pages open here, and the whole chain on request.
Column {
    id: details
    required property AppleSignInBrowser browser
    signal showCertificate()

    readonly property color tone: browser.secure ? (Kit.palette.dark ? "#30D158" : "#34C759")
                                                 : (Kit.palette.dark ? "#FF9F0A" : "#FF9500")
    width: 340
    padding: 16
    spacing: 10

    Row {
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: details.browser.secure ? "lock.fill" : "lock.open.fill"
            pointSize: 13
            weight: Font.DemiBold
            color: details.tone
        }
        Text {
            objectName: "connectionTitle"
            text: details.browser.connectionTitle
            font: Kit.semibold13
            color: details.tone
        }
    }
    Text {
        objectName: "connectionBody"
        width: details.width - 32
        text: details.browser.connectionBody
        wrapMode: Text.Wrap
        font: Kit.regular12
        color: Kit.palette.ink
    }
    Text {
        objectName: "issuedTo"
        visible: details.browser.issuedTo !== ""
        width: details.width - 32
        wrapMode: Text.Wrap
        text: "Issued to: " + details.browser.issuedTo
        font: Kit.regular12
        color: Kit.palette.ink
    }
    Text {
        objectName: "issuedBy"
        visible: details.browser.issuedBy !== ""
        width: details.width - 32
        wrapMode: Text.Wrap
        text: "Issued by: " + details.browser.issuedBy
        font: Kit.regular12
        color: Kit.palette.ink
    }
    Text {
        width: details.width - 32
        text: details.browser.policyNote
        wrapMode: Text.Wrap
        font: Kit.regular12
        color: Kit.palette.muted
    }
    PillButton {
        objectName: "showCertificate"
        visible: details.browser.chain.length > 0
        text: "Show Certificate…"
        onClicked: details.showCertificate()
    }
}
