#include "QuillfenApp/PopupPane/PopupPaneController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"
#include "QuillfenColors/ColorScheme.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupViewState.hpp"
#include "WindowDriver.hpp"

namespace settings = quillfen::settings;
namespace color = quillfen::color;
namespace platform = quillfen::platform;
namespace kit = quillfen::kit;
namespace ui = quillfen::ui;
namespace fs = std::filesystem;
namespace viewtest = quillfen::ui::viewtest;
using namespace quillfen::settingswindow;
using quillfen::popuppane::PopupPaneController;

namespace {

using windowtest::centre;
using windowtest::findAllIn;
using windowtest::findIn;
using windowtest::settle;

std::vector<quillfen::completion::Suggestion> previewRows() {
    using quillfen::completion::SuggestionKind;
    std::vector<quillfen::completion::Suggestion> rows;
    const std::pair<const char*, const char*> scripts[] = {
        {"dev", "vite"}, {"build", "tsc && vite build"}, {"build:ios:qa", "eas build --platform ios --profile qa"},
        {"test", "vitest run"}, {"lint", "eslint . --max-warnings 0"}};
    std::int64_t id = 0;
    for (auto [name, command] : scripts) {
        rows.push_back({.id = ++id, .kind = SuggestionKind::script, .displayName = name, .description = command});
    }
    rows.push_back({.id = ++id, .kind = SuggestionKind::subcommand, .displayName = "install",
                    .description = "Install all dependencies"});
    rows.push_back({.id = ++id, .kind = SuggestionKind::option, .displayName = "--filter", .description = "Filter packages"});
    return rows;
}

// The settings window on its Popup section, offscreen, with the app's popup settings and
// a real icon store in a temporary home.
struct Pane : windowtest::WindowDriver {
    std::unique_ptr<ui::IconStore> icons;
    // The app's terminal look, when a test makes one before the window.
    std::unique_ptr<quillfen::look::TerminalLook> terminalLook;

    // The window goes before the terminal look it reads.
    ~Pane() override { window.reset(); }

    void make(int width = 1100, int height = 1400, std::vector<quillfen::completion::Suggestion> rows = previewRows()) {
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        popup = std::make_unique<ui::PopupSettings>(defaults);
        icons = std::make_unique<ui::IconStore>(home.data() / "quillfen" / "Icons");
        window = std::make_unique<SettingsWindow>(SettingsWindow::Inputs{.look = *look,
                                                                         .popup = popup.get(),
                                                                         .defaults = defaults,
                                                                         .desktopDark = false,
                                                                         .icons = icons.get(),
                                                                         .preview = std::move(rows),
                                                                         .terminalLook = terminalLook.get()});
        ASSERT_NE(window->root(), nullptr);
        ASSERT_NE(window->popupPane(), nullptr);
        window->window().setMinimumSize({400, 400});
        window->window().resize(width, height);
        window->open(SettingsSection::appearance);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
        // Opening keeps the window inside the (small) offscreen screen; the page is
        // measured at the size asked for.
        window->window().resize(width, height);
        settle();
        // Delegates add their part wrappers a turn later.
        QTest::qWait(20);
        settle();
    }
    PopupPaneController& pane() { return *window->popupPane(); }
    // The second row's name in the preview: inside the selection and the background as well.
    QPoint secondRowName() {
        auto* host = find("previewHost");
        const double row = popup->style().rowHeight();
        return host ? host->mapToScene(QPointF(60, 4 + row * 1.5)).toPoint() : QPoint();
    }
    // The kind's row, scrolled into view, with its picker opened by "Change…".
    QQuickItem* openIconPicker(const std::string& kind) {
        auto* row = find(QString::fromStdString("iconRow-" + kind));
        if (row) {
            reveal(row);
            click(findIn(row, "iconChange"));
        }
        return ::testing::Test::HasFatalFailure() ? nullptr : row;
    }
    void type(QQuickItem* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        auto* input = findIn(box, "textBoxInput");
        ASSERT_NE(input, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(input));
        input->forceActiveFocus();
        QTest::keyClick(&qwindow(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&qwindow(), Qt::Key_Backspace);
        for (char c : text.toStdString()) {
            QTest::keyClick(&qwindow(), c);
        }
        settle();
    }
    ui::PopupViewState& preview() { return *qobject_cast<ui::PopupViewState*>(pane().preview()); }
    static QQuickItem* findWhere(QQuickItem* item, const std::function<bool(QQuickItem*)>& test) {
        if (item->isVisible() && test(item)) {
            return item;
        }
        for (auto* child : item->childItems()) {
            if (auto* found = findWhere(child, test)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem* button(const QString& text) {
        return findWhere(qwindow().contentItem(), [&](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }
    // The picker's file dialog, opened by "Choose Image…" (made then, the first time).
    QObject* openImageDialog() {
        auto* picker = find("iconPicker");
        EXPECT_NE(picker, nullptr);
        if (!picker) {
            return nullptr;
        }
        click(find("chooseImage"));
        if (::testing::Test::HasFatalFailure()) {
            return nullptr;
        }
        auto* dialog = picker->findChild<QObject*>("imageDialog");
        EXPECT_TRUE(dialog && dialog->property("visible").toBool()) << "no file dialog";
        return dialog;
    }
    // "Choose Image…" and the file dialog it opens, as a person uses it: the dialog shows
    // the file's folder, the file's row is clicked, then the button (Open or Cancel).
    void chooseInDialog(const fs::path& file, const QString& then = "Open", const std::string& artefact = {}) {
        auto* dialog = openImageDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
        const QString name = QString::fromStdString(file.filename().string());
        QQuickItem* row = nullptr;
        // The folder is read on a thread of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            row = findWhere(qwindow().contentItem(), [&](QQuickItem* item) {
                return item->objectName().startsWith("fileDialogDelegate") && item->property("fileName").toString() == name;
            });
            return row != nullptr;
        })) << "no row for " << file;
        ASSERT_NO_FATAL_FAILURE(click(row));
        if (!artefact.empty()) {
            shot(artefact);
        }
        ASSERT_NO_FATAL_FAILURE(click(button(then)));
        EXPECT_FALSE(dialog->property("visible").toBool());
    }
    void makeTerminalLook() { terminalLook = windowtest::testTerminalLook(home.paths()); }
};

QColor colour(const color::RGB& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }
// The 8-bit colour of a pixel, as "#rrggbb".
std::string pixelAt(const QImage& image, QPoint at) { return image.pixelColor(at).name().toStdString(); }

} // namespace

TEST_F(Pane, HoveringPresetsPreviewsTheLastAndLeavingRestoresTheStoredStyle) {
    ASSERT_NO_FATAL_FAILURE(make());
    const auto stored = popup->style();
    auto* a = find("preset-Rose Dark");
    auto* b = find("preset-Dracula");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    hover(centre(a));
    EXPECT_EQ(pane().previewing(), "Rose Dark");
    hover(centre(b));
    EXPECT_EQ(pane().previewing(), "Dracula");
    const auto& dracula = *quillfen::popuppane::presetNamed("Dracula");
    EXPECT_TRUE(preview().style().matches(dracula));
    EXPECT_EQ(popup->style(), stored);
    EXPECT_TRUE(find("previewingNote")->isVisible());
    // The same note as the Terminal section's picture: the eye and the words.
    auto* words = findIn(find("previewingNote"), "previewingText");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->property("text").toString().toStdString(), "Previewing Dracula \u00B7 click to use");
    const auto parts = find("previewingNote")->childItems();
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(),
                            [](QQuickItem* part) { return part->property("name").toString() == "eye"; }));
    shot("popup-pane-preset-hover.png");
    // Off the tiles: the stored look comes back.
    hover(QPoint(5, 5));
    EXPECT_EQ(pane().previewing(), "");
    EXPECT_FALSE(preview().style().matches(dracula));
    EXPECT_EQ(popup->style(), stored);
    // A click applies it in one change and leaves no preview.
    int changes = 0;
    popup->styleChanged.connect([&] { ++changes; });
    ASSERT_NO_FATAL_FAILURE(click(b));
    hover(QPoint(5, 5));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(popup->style().matches(dracula));
    EXPECT_EQ(pane().previewing(), "");
    EXPECT_TRUE(find("preset-Dracula")->property("isSelected").toBool());
    EXPECT_FALSE(find("preset-Rose Dark")->property("isSelected").toBool());
    // The tiles are the same items: a style change redraws them, it does not remake them.
    EXPECT_EQ(find("preset-Dracula"), b);
    // Saved as the command line reads it.
    EXPECT_TRUE(ui::PopupSettings::load(defaults).matches(dracula));
    shot("popup-pane-preset-applied.png");
}

TEST_F(Pane, AChipOpensItsMenuAndOutlinesItsPartsInThePreview) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* chip = find("chip-names");
    ASSERT_NE(chip, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(chip));
    ASSERT_NO_FATAL_FAILURE(click(chip));
    EXPECT_EQ(pane().openMenu(), "names");
    EXPECT_FALSE(pane().openPart().isValid());
    EXPECT_TRUE(chip->property("isOpen").toBool());
    auto* menu = find("menu-names");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(find("menu-popup")->isVisible(), false);
    // Every name of the preview is outlined, at full strength.
    std::vector<QQuickItem*> outlines;
    findAllIn(find("previewHost"), "partOutline", outlines);
    int shown = 0;
    for (auto* outline : outlines) {
        shown += outline->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 7);
    shot("popup-pane-chip-menu.png");
    // The same chip closes it.
    ASSERT_NO_FATAL_FAILURE(click(chip));
    EXPECT_EQ(pane().openMenu(), "");
}

TEST_F(Pane, ClickingAPartOfThePreviewOpensThatPartsMenuThere) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* host = find("previewHost");
    ASSERT_NE(host, nullptr);
    const double row = popup->style().rowHeight();
    const QPoint name = secondRowName();
    hover(name);
    ASSERT_EQ(pane().hovering(), (QStringList{"popup", "selection", "names"}));
    clickAt(name);
    EXPECT_EQ(pane().openMenu(), "names");
    ASSERT_TRUE(pane().openPart().isValid());
    EXPECT_EQ(pane().openPart().toMap().value("kind").toString(), "name");
    EXPECT_EQ(pane().openPart().toMap().value("row").toLongLong(), 2);
    // The chip draws open, but its own pop-over stays shut: one menu shows, at the part.
    EXPECT_TRUE(find("chip-names")->property("isOpen").toBool());
    std::vector<QQuickItem*> menus;
    findAllIn(qwindow().contentItem(), "menu-names", menus);
    int visible = 0;
    for (auto* menu : menus) {
        visible += menu->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visible, 1);
    shot("popup-pane-part-menu.png");
    // A script icon opens the script kind's icon menu.
    clickAt(name);
    EXPECT_EQ(pane().openMenu(), "");
    const QPoint icon = host->mapToScene(QPointF(8 + popup->style().iconSize() / 2 + 4, 4 + row * 0.5)).toPoint();
    clickAt(icon);
    EXPECT_EQ(pane().openMenu(), "icon.script");
    auto* menuRow = find("menuIconRow-script");
    ASSERT_NE(menuRow, nullptr);
    // Its row's picker opens from inside the menu.
    ASSERT_NO_FATAL_FAILURE(click(findIn(menuRow, "iconChange")));
    auto* symbols = find("symbolSearch");
    ASSERT_NE(symbols, nullptr);
    EXPECT_TRUE(symbols->isVisible());
    // It offers every listed symbol, all of which the popup draws.
    EXPECT_EQ(symbols->property("results").toList().size(), 81);
    auto* grid = findIn(symbols, "searchGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->property("items").toList().size(), 81);
    shot("popup-pane-icon-menu-picker.png");
    QTest::keyClick(&qwindow(), Qt::Key_Escape);
    settle();
    hover(QPoint(5, 5));
    EXPECT_TRUE(pane().hovering().isEmpty());
}

// The icon menu opened on the preview keeps its picker open while a glyph is typed: each
// letter stored gives the preview's rows a new look, which they take in the views they
// have, so the menu on one of their parts and the picker it opened stay for the next.
TEST_F(Pane, TheIconPickerOpenedOnThePreviewTakesTwoTypedCharacters) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* host = find("previewHost");
    ASSERT_NE(host, nullptr);
    const double row = popup->style().rowHeight();
    ASSERT_NO_FATAL_FAILURE(clickAt(host->mapToScene(QPointF(8 + popup->style().iconSize() / 2 + 4, 4 + row * 0.5)).toPoint()));
    ASSERT_EQ(pane().openMenu(), "icon.script");
    auto* menuRow = find("menuIconRow-script");
    ASSERT_NE(menuRow, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(findIn(menuRow, "iconChange")));
    ASSERT_NO_FATAL_FAILURE(click(find("mode Emoji or text")));
    auto* field = find("emojiText");
    ASSERT_NE(field, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(field));
    QTest::keyClick(&qwindow(), 'Q');
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return popup->style().glyph(ui::IconKind::script) == ui::KindIcon::Glyph{ui::KindIcon::Text{"Q"}};
    })) << "the letter is not stored";
    settle();
    EXPECT_EQ(pane().openMenu(), "icon.script");
    ASSERT_EQ(find("emojiText"), field) << "the picker was made again";
    QTest::keyClick(&qwindow(), 'R');
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return popup->style().glyph(ui::IconKind::script) == ui::KindIcon::Glyph{ui::KindIcon::Text{"QR"}};
    })) << "the second letter is not stored";
    settle();
    EXPECT_EQ(field->property("text").toString(), "QR");
    shot("popup-pane-icon-picker-typed.png");
}

// A part remade while the pointer rests on it (its row drawn anew) takes its hover with
// it: once the pointer leaves, no outline stays on the preview.
TEST_F(Pane, APartRemadeUnderThePointerLeavesNoOutlineBehind) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* host = find("previewHost");
    ASSERT_NE(host, nullptr);
    const QPoint name = secondRowName();
    hover(name);
    ASSERT_EQ(pane().hovering(), (QStringList{"popup", "selection", "names"}));
    std::vector<QQuickItem*> outlines;
    findAllIn(host, "partOutline", outlines);
    QQuickItem* hovered = nullptr;
    for (auto* outline : outlines) {
        auto* part = outline->parentItem();
        if (part->property("menu").toString() == "names" && part->contains(part->mapFromScene(QPointF(name)))) {
            hovered = part;
        }
    }
    ASSERT_NE(hovered, nullptr);
    hovered->deleteLater();
    settle();
    hover(QPoint(5, 5));
    EXPECT_TRUE(pane().hovering().isEmpty()) << pane().hovering().join(", ").toStdString();
    outlines.clear();
    findAllIn(host, "partOutline", outlines);
    for (auto* outline : outlines) {
        EXPECT_FALSE(outline->isVisible()) << outline->parentItem()->property("menu").toString().toStdString();
    }
}

TEST_F(Pane, ImportingImagesGivesTheirResultsAndTexts) {
    ASSERT_NO_FATAL_FAILURE(make());
    const fs::path folder = home.root() / "images";
    fs::create_directories(folder);
    {
        QImage png(40, 20, QImage::Format_ARGB32);
        png.fill(QColor("#FF8800"));
        ASSERT_TRUE(png.save(QString::fromStdString((folder / "logo.png").string())));
        std::ofstream(folder / "logo.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                              R"(<rect width="10" height="10" fill="#00AA00"/></svg>)";
        std::ofstream(folder / "notes.png") << "just some text, no picture";
        std::ofstream big(folder / "big.png", std::ios::binary);
        big << std::string(10'000'001, '\0');
    }
    auto* row = openIconPicker("script");
    ASSERT_NE(row, nullptr);
    auto* images = find("mode Image");
    ASSERT_NE(images, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(images));
    auto importFile = [&](const fs::path& file) { chooseInDialog(file); };
    auto problem = [&] {
        auto* note = find("imageProblem");
        return note && note->isVisible() ? note->property("detail").toString() : QString();
    };
    // A dialog cancelled changes nothing.
    ASSERT_NO_FATAL_FAILURE(chooseInDialog(folder / "logo.png", "Cancel"));
    EXPECT_FALSE(popup->style().icons.contains(ui::IconKind::script));
    EXPECT_EQ(problem(), "");
    ASSERT_NO_FATAL_FAILURE(chooseInDialog(folder / "big.png", "Open", "popup-pane-image-dialog.png"));
    EXPECT_EQ(problem(), "That file is over 10 MB. Pick a smaller image.");
    ASSERT_NO_FATAL_FAILURE(importFile(folder / "notes.png"));
    EXPECT_EQ(problem(), "That file isn't an image Quillfen can open.");
    EXPECT_FALSE(popup->style().icons.contains(ui::IconKind::script));
    shot("popup-pane-image-refused.png");

    ASSERT_NO_FATAL_FAILURE(importFile(folder / "logo.svg"));
    EXPECT_EQ(problem(), "");
    auto glyph = popup->style().glyph(ui::IconKind::script);
    ASSERT_TRUE(std::holds_alternative<ui::KindIcon::Image>(glyph));
    const auto svgCopy = std::get<ui::KindIcon::Image>(glyph).fileName;
    EXPECT_TRUE(fs::exists(icons->folder() / svgCopy));
    EXPECT_TRUE(find("imageInUse")->isVisible());

    ASSERT_NO_FATAL_FAILURE(importFile(folder / "logo.png"));
    glyph = popup->style().glyph(ui::IconKind::script);
    ASSERT_TRUE(std::holds_alternative<ui::KindIcon::Image>(glyph));
    const auto pngCopy = std::get<ui::KindIcon::Image>(glyph).fileName;
    QImage stored(QString::fromStdString((icons->folder() / pngCopy).string()));
    EXPECT_EQ(stored.size(), QSize(96, 96));
    // The copy no kind uses any more is gone; the one in use stays.
    EXPECT_FALSE(fs::exists(icons->folder() / svgCopy));
    EXPECT_TRUE(fs::exists(icons->folder() / pngCopy));
    auto* kindIcon = findIn(row, "kindIcon");
    EXPECT_EQ(kindIcon->property("glyphKind").toString(), "image");
    // The row draws the imported picture.
    const QImage inUse = shot("popup-pane-image-in-use.png");
    const QRectF iconArea = kindIcon->mapRectToScene(QRectF(0, 0, kindIcon->width(), kindIcon->height()));
    EXPECT_GT(viewtest::countNear(inUse, iconArea, QColor("#FF8800"), 30), 100);

    // A symbol in its place removes the copy.
    ASSERT_NO_FATAL_FAILURE(click(find("mode Symbol")));
    pane().setIconSymbol("script", "star");
    settle();
    EXPECT_FALSE(fs::exists(icons->folder() / pngCopy));
    EXPECT_TRUE(findIn(row, "iconDefault")->isVisible());
    ASSERT_NO_FATAL_FAILURE(click(findIn(row, "iconDefault")));
    EXPECT_FALSE(popup->style().icons.contains(ui::IconKind::script));
}

// The page's controls say what they do while the pointer rests on them; the chip's
// remove control is a muted ×, not a button drawn around one.
TEST_F(Pane, ItsControlsShowTheirHelpOnHover) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto style = popup->style();
    style.commandsWithoutPopup = {"git"};
    popup->setStyle(style);
    pane().setIconSymbol("script", "star");
    settle();
    struct Case {
        QString control;
        std::string help;
    };
    for (const auto& c : std::vector<Case>{
             {"liveMark", "Click the popup, a name, a description, an icon, the selected row, the details or the key "
                          "hints to change it. Drag its bottom-right corner to resize it."},
             {"completesCommandNames", "gi suggests git: commands on your PATH, aliases, functions and builtins"},
             {"remove-git", "The popup opens for git again"},
             {"iconRow-script/iconDefault", "Back to the script icon and color Quillfen comes with"},
         }) {
        auto* item = find(c.control.section('/', 0, 0));
        if (c.control.contains('/')) {
            item = item ? findIn(item, c.control.section('/', 1)) : nullptr;
        }
        ASSERT_NE(item, nullptr) << c.control.toStdString();
        ASSERT_NO_FATAL_FAILURE(reveal(item));
        EXPECT_EQ(helpOver(item, "helpTip").toStdString(), c.help) << c.control.toStdString();
    }
    auto* remove = find("remove-git");
    EXPECT_EQ(findIn(remove, "removeSymbol")->property("name").toString(), "xmark");
    EXPECT_EQ(findIn(remove, "circleFill"), nullptr) << "no circle behind the ×";
    shot("popup-pane-remove-help.png");
}

TEST_F(Pane, TheCommandsCardAddsRefusesAndRemoves) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* card = find("commandsCard");
    ASSERT_NE(card, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(card));
    EXPECT_TRUE(find("noCommandsNote")->isVisible());
    EXPECT_FALSE(find("addCommand")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(type(find("commandField"), "git push"));
    EXPECT_TRUE(find("addCommand")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(click(find("addCommand")));
    EXPECT_EQ(popup->style().commandsWithoutPopup, (std::vector<std::string>{"git", "push"}));
    EXPECT_FALSE(find("noCommandsNote")->isVisible());
    ASSERT_NO_FATAL_FAILURE(type(find("commandField"), std::string(65, 'x').c_str()));
    QTest::keyClick(&qwindow(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(find("commandProblem")->isVisible());
    EXPECT_EQ(find("commandProblem")->property("text").toString(),
              "A command's name has no control characters and at most 64 characters; at most 100 commands.");
    EXPECT_EQ(popup->style().commandsWithoutPopup.size(), 2u);
    shot("popup-pane-commands-refused.png");
    ASSERT_NO_FATAL_FAILURE(type(find("commandField"), "push, ls"));
    QTest::keyClick(&qwindow(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(find("commandProblem")->isVisible());
    EXPECT_EQ(popup->style().commandsWithoutPopup, (std::vector<std::string>{"git", "push", "ls"}));
    ASSERT_NO_FATAL_FAILURE(click(find("remove-push")));
    EXPECT_EQ(popup->style().commandsWithoutPopup, (std::vector<std::string>{"git", "ls"}));
    EXPECT_EQ(ui::PopupSettings::load(defaults).commandsWithoutPopup, (std::vector<std::string>{"git", "ls"}));
    shot("popup-pane-commands.png");
}

// The page scrolls under a header that keeps the preview; what goes up fades into the
// backdrop, and the page shows that it scrolls.
TEST_F(Pane, ThePreviewStaysInTheHeaderWhileThePageScrollsUnderItsFade) {
    ASSERT_NO_FATAL_FAILURE(make(1100, 800));
    auto* page = find("page");
    auto* mock = find("terminalMock");
    auto* fade = find("topFade");
    ASSERT_TRUE(page && mock);
    EXPECT_EQ(ui::viewtest::enclosingNamed(mock, "page", nullptr), nullptr) << "the preview is not in the page";
    EXPECT_NE(ui::viewtest::enclosingNamed(mock, "sectionHeader", nullptr), nullptr);
    const QPointF before = mock->mapToScene(QPointF(0, 0));
    page->setProperty("contentY", 300);
    settle();
    ASSERT_EQ(page->property("contentY").toDouble(), 300);
    EXPECT_EQ(mock->mapToScene(QPointF(0, 0)), before) << "the preview scrolled away";
    auto* bar = find("pageScrollBar");
    ASSERT_NE(bar, nullptr) << "no scroll indicator";
    EXPECT_GT(bar->property("size").toDouble(), 0);
    EXPECT_LT(bar->property("size").toDouble(), 1);
    EXPECT_GT(bar->property("position").toDouble(), 0);

    ASSERT_NE(fade, nullptr) << "no fade";
    const int top = qRound(page->mapToScene(QPointF(0, 0)).y());
    EXPECT_EQ(qRound(fade->mapToScene(QPointF(0, 0)).y()), top);
    EXPECT_EQ(fade->height(), 14);
    const QImage scrolled = shot("popup-pane-scrolled-under-header.png");
    page->setVisible(false);
    const QImage bare = shot("popup-pane-header-without-page.png");
    page->setVisible(true);
    settle();
    // Row by row through the fade, left of the scroll bar: the backdrop alone at its top,
    // the page showing more and more of itself towards its bottom.
    const double scale = qwindow().effectiveDevicePixelRatio();
    const int barLeft = qRound(bar->mapToScene(QPointF(0, 0)).x() * scale);
    auto difference = [&](int y) {
        long sum = 0;
        for (int x = 0; x < barLeft; ++x) {
            const QColor a = scrolled.pixelColor(x, y);
            const QColor b = bare.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
        return sum;
    };
    // The fade's first pixel row lets a few hundredths of the page through.
    EXPECT_LE(difference(qRound(top * scale)), 4 * barLeft) << "the top of the fade shows the page";
    EXPECT_LT(difference(qRound((top + 1) * scale)), difference(qRound((top + 12) * scale)));
    EXPECT_GT(difference(qRound((top + 12) * scale)), 20 * barLeft) << "the page does not show through the fade";

    // The bar's handle shows while the pointer is on it, where the page has scrolled to.
    auto* handle = qvariant_cast<QQuickItem*>(bar->property("contentItem"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->opacity(), 0) << "the handle shows at rest";
    const QPointF onHandle = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
    hover(onHandle.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->opacity() >= 0.8; })) << "the handle does not show";
    const QImage shown = shot("popup-pane-scroll-bar.png");
    long changed = 0;
    for (int y = qRound(handle->mapToScene(QPointF(0, 0)).y() * scale);
         y < qRound(handle->mapToScene(QPointF(0, handle->height())).y() * scale); ++y) {
        changed += shown.pixelColor(qRound(onHandle.x() * scale), y) != scrolled.pixelColor(qRound(onHandle.x() * scale), y);
    }
    EXPECT_GT(changed, handle->height() * scale / 2) << "the handle is not drawn";
    hover(QPoint(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handle->opacity() == 0; })) << "the handle stays";
}

TEST_F(Pane, TheLearningRowSaysWhatIsKept) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* menu = find("learnsFrom");
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(menu));
    EXPECT_EQ(helpOver(menu->parentItem(), "learnHelp"),
              "Commands, subcommands and options you use rank higher. Only their names are kept, never arguments; Off "
              "deletes them.");
    shot("popup-pane-learning-help.png");
}

// Each preset's thumbnail in the preset's colours: the miniature's ground runs from its
// first background colour at the left to its second at the right (the desktop's light
// ground for a preset of none), the first row shows its match and name colours, and the
// selected row is tinted with the match colour over the ground.
TEST_F(Pane, EachPresetsThumbnailWearsThePresetsColours) {
    ASSERT_NO_FATAL_FAILURE(make());
    const QImage image = shot("popup-pane-preset-thumbnails.png");
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    // A colour, with its own opacity, over a ground.
    const auto over = [&](const QColor& colour, const QColor& ground) {
        return mix(ground, colour, colour.alphaF());
    };
    const auto near = [](const QColor& got, const QColor& want) {
        return std::abs(got.red() - want.red()) <= 4 && std::abs(got.green() - want.green()) <= 4 &&
               std::abs(got.blue() - want.blue()) <= 4;
    };
    const QVariantList presets = pane().presets();
    ASSERT_EQ(presets.size(), static_cast<qsizetype>(ui::PopupPreset::all().size()));
    for (const QVariant& entry : presets) {
        const QVariantMap preset = entry.toMap();
        const QString name = preset["name"].toString();
        SCOPED_TRACE(name.toStdString());
        auto* swatch = findIn(find("preset-" + name), "presetSwatch");
        ASSERT_NE(swatch, nullptr);
        // The pixel whose top left corner is (x, y) of the thumbnail.
        const auto pixel = [&](double x, double y) {
            const QPointF at = swatch->mapToScene(QPointF(x + 0.5, y + 0.5));
            return image.pixelColor(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        };
        const bool own = preset["hasBackground"].toBool();
        const QColor left = own ? preset["background"].value<QColor>() : QColor("#F2F2F4");
        const QColor right = own ? preset["backgroundEnd"].value<QColor>() : left;
        // The miniature spans x 21 to 92 of the thumbnail.
        const auto ground = [&](double x) { return mix(left, right, (x + 0.5 - 21) / 71); };
        const QColor match = preset["match"].value<QColor>();
        EXPECT_PRED2(near, pixel(23, 30), ground(23)) << "the ground at the left";
        EXPECT_PRED2(near, pixel(89, 30), ground(89)) << "the ground at the right";
        EXPECT_PRED2(near, pixel(30, 25), over(match, ground(30))) << "the first row's match";
        EXPECT_PRED2(near, pixel(45, 25), over(preset["text"].value<QColor>(), ground(45))) << "the first row's name";
        EXPECT_PRED2(near, pixel(83, 37), mix(ground(83), match, 0.22)) << "the selected row's tint";
    }
}

TEST_F(Pane, ChangesFromElsewhereShowAndTheGridFollowsTheWidth) {
    ASSERT_NO_FATAL_FAILURE(make(1100));
    EXPECT_EQ(find("iconGrid")->property("columns").toInt(), 2);
    auto style = popup->style();
    style.width = 760;
    style.showIcons = false;
    popup->setStyle(style);
    settle();
    EXPECT_EQ(pane().style().value("width").toDouble(), 760);
    EXPECT_EQ(find("previewHost")->width(), 760);
    EXPECT_TRUE(find("iconsOffNote")->isVisible());
    EXPECT_FALSE(find("colorfulIcons")->isEnabled());
    shot("popup-pane-wide.png");
    qwindow().resize(760, 900);
    settle();
    EXPECT_EQ(find("iconGrid")->property("columns").toInt(), 1);
    // The popup no longer fits: the mock is scaled and says so.
    EXPECT_TRUE(find("scaleCaption")->isVisible());
    EXPECT_TRUE(find("scaleCaption")->property("text").toString().startsWith("Scaled to fit \u00B7 "));
    shot("popup-pane-narrow.png");
}

TEST_F(Pane, WithoutSuggestionsThePreviewSaysSo) {
    ASSERT_NO_FATAL_FAILURE(make(1100, 1000, {}));
    EXPECT_TRUE(find("previewUnavailable")->isVisible());
    EXPECT_FALSE(find("previewHost")->isVisible());
}

TEST_F(Pane, TheMockTerminalWearsTheTerminalLooksColoursWhileTheyAreInUse) {
    makeTerminalLook();
    ASSERT_NO_FATAL_FAILURE(make());
    auto* frame = find("terminalFrame");
    auto* line = find("typedLine");
    ASSERT_TRUE(frame && line);
    const QRectF typed = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
    // Right of the popup, below the title bar: the terminal's own background.
    const QPoint paper = frame->mapToScene(QPointF(frame->width() - 10, 30 + 8)).toPoint();
    // Until the look's colours are used, the default light terminal.
    const std::string defaultPaper = QColor::fromRgbF(0.99f, 0.99f, 0.995f).toRgb().name().toStdString();
    EXPECT_EQ(pixelAt(shot("popup-pane-mock-default.png"), paper), defaultPaper);

    using quillfen::colors::ColorScheme;
    std::vector<color::RGB> ansi(16, color::RGB{0x80, 0x80, 0x80});
    ansi[2] = {0x20, 0xE0, 0x20};
    ansi[4] = {0xFF, 0x40, 0xC0};
    auto scheme = ColorScheme::make("Mine", ColorScheme::Appearance::dark, {0x20, 0x30, 0x40}, {0xF0, 0xE0, 0x40}, ansi);
    terminalLook->setColors(scheme);
    terminalLook->setColorsInUse(true);
    ASSERT_TRUE(terminalLook->colorsInUse()) << terminalLook->colorError().value_or("");
    QImage image = shot("popup-pane-mock-terminal-colours.png");
    EXPECT_EQ(pixelAt(image, paper), scheme.background.hex());
    EXPECT_GT(viewtest::countNear(image, typed, colour(scheme.foreground), 30), 20) << "pnpm in the text colour";
    EXPECT_GT(viewtest::countNear(image, typed, colour(ansi[4]), 30), 20) << "the folder in ANSI blue";
    EXPECT_GT(viewtest::countNear(image, typed, colour(ansi[2]), 30), 3) << "the arrow in ANSI green";

    // A change of the look shows at once: a light scheme without a cursor colour.
    scheme.background = {0xF4, 0xEE, 0xD8};
    scheme.foreground = {0x10, 0x30, 0x90};
    terminalLook->setColors(scheme);
    image = shot("popup-pane-mock-terminal-colours-changed.png");
    EXPECT_EQ(pixelAt(image, paper), scheme.background.hex());
    EXPECT_GT(viewtest::countNear(image, typed, colour(scheme.foreground), 30), 20);
    EXPECT_EQ(viewtest::countNear(image, typed, QColor(0xF0, 0xE0, 0x40), 30), 0) << "the old text colour is gone";
    EXPECT_FALSE(pane().terminal().value("dark").toBool());

    // Turned off, the default look is back.
    terminalLook->setColorsInUse(false);
    EXPECT_EQ(pixelAt(shot("popup-pane-mock-default-again.png"), paper), defaultPaper);
}

TEST_F(Pane, TheMenusColourWellsOpenThePickerWithOpacityWhereThePaneAllowsIt) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* chip = find("chip-names");
    ASSERT_NE(chip, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(chip));
    ASSERT_NO_FATAL_FAILURE(click(chip));
    ASSERT_EQ(pane().openMenu(), "names");
    ASSERT_NO_FATAL_FAILURE(click(find("well-textColor")));
    auto* field = find("saturationBrightness");
    ASSERT_NE(field, nullptr) << "the picker did not open";
    auto* opacity = find("opacityTrack");
    ASSERT_TRUE(opacity && opacity->isVisible()) << "the names' colour takes an opacity";
    // A quarter in and a quarter down the field: stored at once, the menu stays open.
    clickAt(field->mapToScene(QPointF(field->width() / 4, field->height() / 4)).toPoint());
    ASSERT_TRUE(popup->style().textColor.has_value());
    EXPECT_EQ(pane().openMenu(), "names");
    EXPECT_TRUE(find("default-textColor")->isVisible());
    // Halfway along the opacity track.
    clickAt(centre(opacity));
    ASSERT_TRUE(popup->style().textColor.has_value());
    EXPECT_NEAR(popup->style().textColor->alpha, 0.5, 0.02);
    EXPECT_EQ(ui::PopupSettings::load(defaults).textColor, popup->style().textColor) << "saved";
    // The well shows the stored colour.
    const auto stored = *popup->style().textColor;
    const QColor shown = find("well-textColor")->property("color").value<QColor>();
    EXPECT_NEAR(shown.alphaF(), stored.alpha, 0.01);
    EXPECT_NEAR(shown.redF(), stored.red, 0.01);
    shot("popup-pane-menu-colour-picker.png");
    // Closing the menu closes its picker too.
    ASSERT_NO_FATAL_FAILURE(click(chip));
    EXPECT_EQ(pane().openMenu(), "");
    EXPECT_EQ(find("saturationBrightness"), nullptr);

    // A kind's icon colour takes none.
    auto* row = find("iconRow-option");
    ASSERT_NE(row, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(row));
    ASSERT_NO_FATAL_FAILURE(click(findIn(row, "iconColor")));
    ASSERT_NE(find("saturationBrightness"), nullptr);
    auto* none = find("opacityTrack");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible());
    shot("popup-pane-icon-colour-picker.png");
}

TEST_F(Pane, TheIconsCardsSubtitlesShowWholeAtTheDefaultWidth) {
    ASSERT_NO_FATAL_FAILURE(make(940, 860));
    auto* grid = find("iconGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(grid));
    std::vector<QQuickItem*> subtitles;
    windowtest::findAllIn(grid, "stackSubtitle", subtitles);
    ASSERT_GE(subtitles.size(), 7u);
    for (auto* subtitle : subtitles) {
        const auto text = subtitle->property("text").toString().toStdString();
        EXPECT_FALSE(text.empty());
        EXPECT_FALSE(subtitle->property("truncated").toBool()) << text << " is cut";
    }
    shot("popup-pane-icons-default-width.png");
}

TEST_F(Pane, TheImageModeFitsItsPopOverAndItsDialogOffersWhatTheImageReaderReads) {
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NE(openIconPicker("script"), nullptr);
    auto* content = find("pickerContent");
    ASSERT_NE(content, nullptr);
    const double symbolHeight = content->height();
    ASSERT_NO_FATAL_FAILURE(click(find("mode Image")));
    auto* image = find("imageMode");
    ASSERT_TRUE(image && image->isVisible());
    EXPECT_LT(content->height(), symbolHeight / 2) << "the symbol grid's height stays";
    EXPECT_NEAR(content->height(), image->height(), 1);
    auto* picker = find("iconPicker");
    EXPECT_LT(picker->height(), content->height() + 120) << "the pop-over is mostly blank";
    shot("popup-pane-image-mode.png");

    // The dialog, and the module it comes from, are made when it is first asked for.
    EXPECT_EQ(picker->findChild<QObject*>("imageDialog"), nullptr);
    auto* dialog = openImageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), "Choose an image for the script icon");
    const QStringList filters = dialog->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 1);
    const QString filter = filters.front();
    EXPECT_TRUE(filter.startsWith("Images (*.")) << filter.toStdString();
    EXPECT_TRUE(filter.endsWith(")")) << filter.toStdString();
    const auto readable = QImageReader::supportedImageFormats();
    for (const char* suffix : {"png", "jpg", "svg", "pdf", "heic", "tiff"}) {
        EXPECT_EQ(filter.contains(QStringLiteral("*.") + suffix + " "), readable.contains(suffix)) << suffix;
    }
}
