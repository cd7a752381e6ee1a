import QtQuick

// A part of one section (its page, or its strip in the header), made from its file only
// while the section is shown: a section never opened costs the window nothing, not even
// the reading of its files. Always made after a frame: the window's first frame shows its
// bars and the section's title without waiting for the page, and after a switch the
// title changes at once while the part fills in between frames, without holding up the
// keys and the pointer.
Loader {
    id: part
    // The part's file, from this module's folder ("../TerminalPane/TerminalPane.qml").
    property string file
    property bool shown
    // The part's required and initial properties (Qt.binding for a live one), read when
    // it is made.
    property var initial: ({})

    asynchronous: true
    // Once the bindings that moved with it have settled: a switch changes the file and its
    // properties together.
    onShownChanged: settled.restart()
    onFileChanged: settled.restart()
    property Timer settled: Timer {
        interval: 0
        onTriggered: part.load()
    }
    Component.onCompleted: {
        load()
        // Asked for with the values its bindings settled on while the window was built.
        settled.stop()
    }

    // Only the part asked for now is seen. After a switch the part of the section left
    // stays until it is replaced: a turn later, or, while it is still being made (already
    // on the page, filling in), once it is finished.
    visible: shown && String(source) === String(Qt.resolvedUrl(file))

    // A switch while a part is being made: the part is finished first (a making cut short
    // leaves its inner parts' making behind), then replaced.
    property bool again: false
    onStatusChanged: {
        if (status !== Loader.Loading && again) {
            again = false
            load()
        }
    }

    function load() {
        if (status === Loader.Loading) {
            again = true
            return
        }
        if (shown && file.length > 0)
            setSource(Qt.resolvedUrl(file), initial)
        else
            source = ""
    }
}
