import QtQuick
import Quillfen.Kit

// Every kit control built so far on the page backdrop, for a person to look at.
Item {
    id: gallery
    width: 1000
    width: 1120
    height: 990

    GlowBackdrop {
        anchors.fill: parent
        leadGlow: Kit.palette.accent
        trailGlow: "#878FF4"
        strength: Kit.palette.dark ? 0.26 : 0.16
        leadRadius: 400
        trailRadius: 440
    }

    Column {
        x: 20
        y: 20
        spacing: 14

        Text {
            text: "Settings kit"
            font: Kit.bold34
            color: Kit.palette.ink
        }
        Row {
            spacing: 12
            Text { text: "bold 20"; font: Kit.bold20; color: Kit.palette.ink }
            Text { text: "semibold 15"; font: Kit.semibold15; color: Kit.palette.ink }
            Text { text: "semibold 13"; font: Kit.semibold13; color: Kit.palette.muted }
            Text { text: "medium 13"; font: Kit.medium13; color: Kit.palette.muted }
            Text { text: "regular 12"; font: Kit.regular12; color: Kit.palette.faint }
        }
        Grid {
            columns: 6
            spacing: 6
            Repeater {
                model: ["accent", "buttonTop", "buttonBottom", "onAccent", "ink", "muted", "faint", "paper",
                    "surface", "surfaceSoft", "glass", "secondaryFill", "line", "edge", "highlight", "shadow",
                    "destructiveTop", "destructiveBottom"]
                delegate: Rectangle {
                    required property string modelData
                    width: 82
                    height: 40
                    radius: 8
                    color: Kit.palette[modelData]
                    border.color: Kit.palette.edge
                    Text {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.margins: 3
                        text: parent.modelData
                        font: Kit.regular12
                        color: Kit.palette.dark ? "#FFFFFF" : "#000000"
                        style: Text.Outline
                        styleColor: Kit.palette.dark ? "#000000" : "#FFFFFF"
                    }
                }
            }
        }
        Row {
            spacing: 14
            Item {
                width: 250
                height: card.height
                Card {
                    id: card
                    CardHeader {
                        eyebrow: "Mode"
                        title: "Window"
                        subtitle: "How the app's own windows look, following the system or always light or dark."
                    }
                }
            }
            Item {
                width: 250
                height: glassCard.height
                Card {
                    id: glassCard
                    glass: true
                    TitleStack {
                        width: 210
                        title: "Glass card"
                        subtitle: "A title stack whose subtitle stays on one line and shrinks"
                        oneLine: true
                        minimumScale: 0.8
                    }
                }
            }
        }
        Row {
            spacing: 10
            PillButton { text: "Save"; kind: PillButton.Kind.Prominent }
            PillButton { text: "Cancel" }
            PillButton { text: "Delete"; kind: PillButton.Kind.Destructive }
            PillButton { text: "Disabled"; kind: PillButton.Kind.Prominent; enabled: false }
            LinkButton { anchors.verticalCenter: parent.verticalCenter; text: "Default" }
        }
        FloatingCapsule {
            width: 220
            height: 36
            Text {
                anchors.centerIn: parent
                text: "Floating capsule"
                font: Kit.medium13
                color: Kit.palette.ink
            }
        }
        // Value controls
        Row {
            spacing: 16
            SwitchControl { anchors.verticalCenter: parent.verticalCenter; title: "On"; isOn: true }
            SwitchControl { anchors.verticalCenter: parent.verticalCenter; title: "Off"; isOn: false }
            SliderControl { title: "Opacity"; value: 0.75; step: 0.05; unit: "%"; factor: 100 }
        }
        Row {
            spacing: 12
            SliderControl { title: "Size"; value: 13; lowerBound: 9; upperBound: 24; unit: "pt"; typeable: true }
            NumberField { anchors.verticalCenter: parent.verticalCenter; title: "Rows"; value: 8; upperBound: 20 }
        }
        Row {
            spacing: 12
            TextBox { title: "Command"; textWidth: 160 }
            TextBox { title: "Prefix"; text: "git status"; textWidth: 120 }
        }
        // Notes
        Column {
            width: 520
            spacing: 8
            Note { text: "Shown in the menu bar and in this window. Changes apply at once."; padded: true }
            ErrorNote { text: "The theme file could not be read."; symbol: "exclamationmark.triangle.fill"; color: "#FF9500" }
            ErrorNote { text: "Quillfen needs Accessibility access to place its popup."; symbol: "exclamationmark.triangle.fill"; color: "#FF3B30"; boxed: true }
            FailureNote {
                title: "Couldn't install Node.js 22"
                detail: "The download from nodejs.org stopped after 12 MB: the connection was reset by the server. Check the network connection and try again in a minute."
                canRetry: true
            }
            FailureNote { title: "Couldn't read the settings"; detail: "Exit status 1"; collapsed: true }
            LoadingNote { text: "Loading themes…" }
        }
        // Tabs, status pills and round buttons
        Row {
            spacing: 12
            PageTabBar {
                tabs: [
                    { value: "prompt", title: "Prompt", symbol: "terminal" },
                    { value: "apps", title: "Apps", symbol: "macwindow" },
                    { value: "colors", title: "Colors", symbol: "paintpalette.fill" }
                ]
                selection: "prompt"
                badges: ({ apps: 3 })
            }
            CircleIconButton { anchors.verticalCenter: parent.verticalCenter; symbol: "xmark"; size: 10 }
            CircleIconButton { anchors.verticalCenter: parent.verticalCenter; symbol: "arrow.clockwise"; size: 11 }
        }
        Row {
            spacing: 10
            StatusPill { symbol: "checkmark.circle.fill"; title: "Ready"; color: "#34C759"; help: "The shell integration is set up." }
            StatusPill { symbol: "exclamationmark.triangle.fill"; title: "Needs Accessibility"; color: "#FF9500" }
            StatusPill { symbol: "xmark.circle.fill"; title: "Off"; color: Kit.palette.muted }
        }
    }
    width: 1120
    height: 990
                        }
                    }
                }
            }
        }
        GlyphPicker {
            title: "Icon"
            modesTitle: "Kind of icon"
            modes: ["Symbol", "Emoji"]
            mode: "Symbol"
            SearchableGlyphGrid {
                width: parent.width
                prompt: "Search symbols"
                query: "Star"
                matches: function(query) { return ["star", "star.fill", "sparkles", "folder", "doc", "terminal", "flag", "lock.fill"] }
                isSelected: function(item) { return item === "star.fill" }
                help: function(item) { return item }
                tile: Symbol {
                    property var glyph
                    property color tint
                    name: glyph
                    pointSize: 16
                    color: tint
                }
            }
        }
        EmojiField {
            width: 348
            prompt: "Emoji or text"
            text: "★"
            emoji: ["★", "☀", "♥", "⚡", "✔", "☂"]
            isSelected: function(item) { return item === text }
            note: "Shown in place of the symbol."
        }
    }
}
