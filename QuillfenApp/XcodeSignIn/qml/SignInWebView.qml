import QtWebEngine

// The sign-in's web view, over the profile its browser made.
WebEngineView {
    objectName: "signInWebView"
}
