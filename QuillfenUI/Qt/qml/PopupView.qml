import QtQuick
import QtQuick.Templates as T
import Quillfen.UI.Qt

// The whole popup: list, details pane (beside or below), footer, grip, background and
// border. The panel and the settings window's preview both build this view.
Item {
    id: root
    required property PopupViewState popup
    readonly property real footerSpace: popup.showHints ? popup.footerHeight : 0
    readonly property real belowSpace: popup.detailsHeight
    // The wrapper of a host around the view (see PopupPartMark), found once the view has
    // its place: the rows mark their parts only for one.
    property Component partWrapper: null
    // A view that keeps its size (the settings window's preview) holds its background as its
    // ends and a column between them, for less memory. The panel's size changes with the
    // keys, and a whole picture is quicker to draw at each of them.
    property bool keepsItsSize: false
    // The host's window is filled with the background's own colour, opaque (a panel where no
    // compositor blends windows): a fill of one colour adds nothing to it, and is not drawn.
    property bool backdropFilled: false

    Component.onCompleted: partWrapper = backgroundMark.findWrapper(root.parent)
    onParentChanged: partWrapper = backgroundMark.findWrapper(root.parent)

    PopupBackgroundItem {
        objectName: "background"
        anchors.fill: parent
        kind: root.popup.backgroundKind
        color: root.popup.backgroundColor
        endColor: root.popup.gradientColor
        fillOpacity: root.popup.backgroundOpacity
        radius: root.popup.cornerRadius
        sliced: root.keepsItsSize
        visible: !root.backdropFilled || root.popup.backgroundKind === "gradient"
    }

    SuggestionList {
        id: list
        objectName: "list"
        popup: root.popup
        partWrapper: root.partWrapper
        width: root.popup.detailsBeside ? root.popup.listWidth : root.width
        height: Math.max(0, root.height - root.footerSpace - root.belowSpace)
    }

    Loader {
        active: root.popup.showDetails
        x: root.popup.detailsBeside ? list.width : 0
        y: root.popup.detailsBeside ? 0 : list.height
        width: root.popup.detailsBeside ? root.width - list.width : root.width
        height: root.popup.detailsBeside ? list.height : root.belowSpace
        // A loaded pane reaches the view through its loader, not by the view's id: the
        // linter holds a component to the ids inside it.
        sourceComponent: DetailsPane {
            objectName: "details"
            popup: (parent.parent as PopupView).popup
            beside: popup.detailsBeside
        }
    }

    Loader {
        active: root.popup.showHints
        y: root.height - root.footerSpace
        width: root.width
        height: root.footerSpace
        sourceComponent: Footer {
            objectName: "footer"
            popup: (parent.parent as PopupView).popup
        }
    }

    ResizeGripItem {
        objectName: "floatingGrip"
        visible: !root.popup.showHints && root.popup.resizable
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 3
        width: root.popup.gripSide
        height: root.popup.gripSide
        popup: root.popup
        Accessible.role: Accessible.Grip
        Accessible.name: "Resize"
        T.ToolTip.visible: floatingGripHover.hovered
        T.ToolTip.text: "Drag to resize"
        HoverHandler { id: floatingGripHover }
        color: Qt.rgba(root.popup.descriptionColor.r, root.popup.descriptionColor.g,
                       root.popup.descriptionColor.b, root.popup.descriptionColor.a * 0.8)
    }

    // Over a backdrop of one colour the border is drawn in its colour over that one, opaque:
    // the same picture, but Qt's raster engine fills an opaque line in one pass, where it
    // splits a see-through fill of 96 lines or more across its thread pool and waits for it,
    // which costs a keystroke that redraws the popup's sides more than the fill itself. The
    // lines inside the popup stop at the border, so nothing shows through it there.
    readonly property bool oneColourBackdrop: root.backdropFilled && root.popup.backgroundKind !== "gradient"
    Rectangle {
        objectName: "border"
        anchors.fill: parent
        radius: root.popup.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: root.oneColourBackdrop
                      ? Qt.tint(Qt.rgba(root.popup.backgroundColor.r, root.popup.backgroundColor.g,
                                        root.popup.backgroundColor.b, 1), root.popup.borderColor)
                      : root.popup.borderColor
    }

    PopupPartMark {
        id: backgroundMark
        part: ({ kind: "background" })
    }
}
