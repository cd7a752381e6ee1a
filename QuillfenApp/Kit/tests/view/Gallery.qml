import QtQuick
import Quillfen.Kit

// Every kit control built so far on the page backdrop, for a person to look at.
Item {
    id: gallery
    width: 1340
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

    // Rows, tiles, folds, menus and glyph picking.
    Column {
        x: 580
        y: 20
        width: 400
        spacing: 14

        Card {
            FoldState { id: galleryFold; key: "galleryFold.rows"; defaultOpen: true }
            Row {
                spacing: 8
                FoldChevron { isOpen: galleryFold.isOpen; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Settings"; font: Kit.semibold13; color: Kit.palette.ink }
            }
            SettingRow {
                title: "Open at login"
                subtitle: "Starts with your session so the popup is always ready."
                leading: IconTile { size: 28; IconTileSymbol { size: 28; name: "gearshape.fill"; color: Kit.palette.accent } }
                PillButton { text: "Turn On" }
            }
            RowDivider {}
            SettingRow {
                title: "Short name"
                leading: IconTile { size: 28; widen: 6; IconTileSymbol { size: 28; name: "terminal"; color: Kit.palette.muted } }
                FoldChevron { isOpen: false }
            }
        }
        Row {
            spacing: 12
            PickTile {
                width: 120
                title: "Light"
                symbol: "sun.max.fill"
                isSelected: true
                Rectangle { width: parent.width; height: 64; color: "#F5F5F7" }
            }
            PickTile {
                width: 120
                title: "Dark"
                symbol: "moon.fill"
                Rectangle { width: parent.width; height: 64; color: "#0B0B10" }
            }
        }
        Row {
            spacing: 8
            ChipButton { title: "Icons"; color: "#5AB0FF" }
            ChipButton { title: "Details"; isOpen: true }
            ChipButton { title: "Hints"; color: "#FFB454"; isOn: false }
        }
        Item {
            width: 400
            height: 120
            Rectangle {
                width: 120
                height: 24
                radius: 12
                color: Kit.palette.secondaryFill
                border.color: Kit.palette.edge
                Text { anchors.centerIn: parent; text: "Menu"; font: Kit.regular12; color: Kit.palette.ink }
                MenuPopover {
                    isOpen: true
                    menu: Component {
                        Column {
                            MenuHeader {
                                width: 260
                                title: "Popup"
                                subtitle: "How suggestions look"
                                LinkButton { text: "Default" }
                            }
                            MenuSwitch { caption: "Icons"; title: "Show icons"; isOn: true }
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
    // Choices and the flow layout.
    Column {
        x: 1020
        y: 20
        spacing: 14

        Eyebrow { text: "Choice marks" }
        Row {
            spacing: 4
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Symbol; symbol: "checkmark" }
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Symbol; symbol: "magnifyingglass" }
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Symbol; symbol: "chevron.left.forwardslash.chevron.right" }
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Dot; dot: "#C93452" }
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Dot; dot: "#0A66C2" }
            ChoiceMarkView { kind: ChoiceMarkView.Kind.Dot; dot: "transparent" }
        }
        Eyebrow { text: "Choice menu" }
        Row {
            id: menus
            spacing: 10
            property string theme: "ocean"
            property int size: 13
            ChoiceMenu {
                title: "Theme"
                selection: menus.theme
                choices: [
                    { value: "rose", title: "Rose", dot: "#C93452" },
                    { value: "ocean", title: "Ocean", dot: "#0A66C2" }
                ]
                onSelect: value => menus.theme = value
            }
            ChoiceMenu {
                title: "Size"
                selection: menus.size
                choices: [{ value: 12, title: "12 pt" }, { value: 13, title: "13 pt" }]
                onSelect: value => menus.size = value
            }
            ChoiceMenu {
                title: "Nothing chosen"
                selection: "sepia"
                choices: [{ value: "light", title: "Light" }]
            }
            ChoiceMenu {
                title: "Disabled"
                enabled: false
                selection: "light"
                choices: [{ value: "light", title: "Light", symbol: "checkmark" }]
            }
        }
        Eyebrow { text: "Choice list" }
        Rectangle {
            width: 300
            height: choices.height
            radius: 10
            color: Kit.palette.surface
            border.color: Kit.palette.edge
            ChoiceList {
                id: choices
                width: parent.width
                filterPrompt: "Filter themes"
                previews: true
                items: [
                    { id: "rose", title: "Rose", aside: "default", dot: "#C93452", section: "Presets", isChosen: true },
                    { id: "ocean", title: "Ocean", dot: "#0A66C2", section: "Presets" },
                    { id: "mint", title: "Mint", dot: "#0B7F62", section: "Presets",
                      detail: "Green accents with a sky-blue glow." },
                    { id: "custom", title: "Custom", symbol: "paintpalette.fill", section: "Yours" },
                    { id: "reset", title: "Reset Colors", symbol: "arrow.clockwise", isAction: true }
                ]
            }
        }
        Eyebrow { text: "Flow layout" }
        Rectangle {
            width: 260
            height: tags.height + 16
            radius: 10
            color: Kit.palette.surface
            border.color: Kit.palette.edge
            FlowLayout {
                id: tags
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 6
                Repeater {
                    model: ["git", "ssh", "docker", "make", "npm run", "cargo", "kubectl", "terraform", "go"]
                    delegate: Rectangle {
                        required property string modelData
                        implicitWidth: tag.implicitWidth + 20
                        implicitHeight: tag.implicitHeight + 10
                        radius: height / 2
                        color: Kit.palette.secondaryFill
                        border.color: Kit.palette.edge
                        Text {
                            id: tag
                            anchors.centerIn: parent
                            text: parent.modelData
                            font: Kit.medium13
                            color: Kit.palette.ink
                        }
                    }
                }
            }
        }
    }
}
