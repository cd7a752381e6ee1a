import QtQuick

// qmllint disable unqualified
// (Its component reads this file's ids; Qt 6.4's linter does not follow ids into a component.)
// A part of one section (its page, or its strip in the header), made from its file only
// while the section is shown: a section never opened costs the window nothing, not even
// the reading of its files. Always made after a frame: the window's first frame shows its
// bars and the section's title without waiting for the page, and after a switch the
// title changes at once while the part fills in between frames, without holding up the
// keys and the pointer.
Item {
    id: part
    // The part's file, from this module's folder ("../TerminalPane/TerminalPane.qml").
    property string file
    property bool shown
    // The part's required and initial properties (Qt.binding for a live one), read when
    // it is made.
    property var initial: ({})

    // The part asked for once it is made, and how far its making is (a Loader's status).
    readonly property Item item: current ? current.item as Item : null
    readonly property int status: current ? current.status : Loader.Null
    signal loaded()

    // Each making has a loader of its own: a switch while a part is being made starts the
    // new part at once, and the part left is finished unseen, then dropped (a making cut
    // short leaves its inner parts' making behind). The newest making is worked on first.
    property Loader current: null
    property var makers: []

    implicitWidth: current ? current.implicitWidth : 0
    implicitHeight: current ? current.height : 0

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

    Component {
        id: maker
        Loader {
            id: loader
            asynchronous: true
            width: part.width
            // Only the part asked for now is seen: the part of a section left stays out of
            // sight from the switch on, also in the turn before the new one is asked for.
            visible: part.current === loader && part.shown
                     && String(loader.source) === String(Qt.resolvedUrl(part.file))
            onLoaded: {
                if (part.current === loader)
                    part.loaded()
            }
            onStatusChanged: {
                if (part.current !== loader && loader.status !== Loader.Loading && loader.status !== Loader.Null)
                    loader.source = ""
            }
        }
    }

    function load() {
        const url = shown && file.length > 0 ? String(Qt.resolvedUrl(file)) : ""
        if (current && String(current.source) === url)
            return
        const left = current
        current = null
        if (left && left.status !== Loader.Loading)
            left.source = ""
        if (url === "")
            return
        // The same part, left a moment ago and still being made, is taken back as it is.
        for (const loader of makers) {
            if (String(loader.source) === url) {
                current = loader
                return
            }
        }
        let free = null
        for (const loader of makers) {
            if (!free && loader.status === Loader.Null)
                free = loader
        }
        if (!free) {
            free = maker.createObject(part)
            makers.push(free)
        }
        current = free
        free.setSource(url, initial)
    }
}
