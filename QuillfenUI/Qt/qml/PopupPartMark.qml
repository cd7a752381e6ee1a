import QtQuick

// Marks its parent as one part of the popup. A host that wants to wrap the parts (the
// settings window's preview) declares `property Component popupPartWrapper` on an item
// around the popup; each mark then makes one wrapper over its part with the
// properties `part` and `content`. Without a host the mark draws nothing.
Item {
    id: mark
    property var part
    property bool active: true
    property Item wrapped: null
    // The host's wrapper, looked up once the mark has its place in the tree: a popup with
    // no host (the live one) then does nothing more when its rows change. A holder that
    // knows it already (a row) gives it and sets wrapperGiven: no search then.
    property Component wrapper: null
    property bool wrapperGiven: false
    property bool placed: false

    anchors.fill: parent
    z: 1000

    // The wrapper of the nearest host of `from` or of an item around it; null without one.
    function findWrapper(from) {
        for (let p = from; p; p = p.parent) {
            if (p.popupPartWrapper !== undefined)
                return p.popupPartWrapper
        }
        return null
    }
    function rebuild() {
        if (!placed) {
            if (!wrapperGiven)
                wrapper = findWrapper(mark.parent)
            placed = true
        }
        if (wrapped) {
            wrapped.destroy()
            wrapped = null
        }
        if (wrapper && active && part)
            wrapped = wrapper.createObject(mark, { part: mark.part, content: mark.parent })
    }
    function changed() {
        if (wrapper || !placed)
            later.restart()
    }

    // Delegates get their place in the tree after they are complete; the timer goes
    // with the mark, so a row dropped meanwhile asks for nothing.
    Timer {
        id: later
        interval: 0
        onTriggered: mark.rebuild()
    }
    Component.onCompleted: later.restart()
    onActiveChanged: changed()
    onPartChanged: changed()
}
