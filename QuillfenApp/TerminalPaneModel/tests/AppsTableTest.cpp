/*
 * Checks how the table of terminals is put together: which rows appear, what each cell shows and
 * which detail line and notes go with them. The tests start from one shared set of inputs,
 * returned by value, change a field or two and build the rows again with appRows. Cells and detail
 * lines are then asked for with both the row and the inputs, so the two have to belong together.
 * One test also writes a desktop entry into a temporary home to check the icon lookup.
 */
#include "QuillfenApp/TerminalPaneModel/AppsTable.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
using quillfen::caret::CaretStrategy;
using quillfen::settings::NativeTerminal;
using Kind = AppCell::Kind;
using quillfen::icons::IconTerminal;
using quillfen::icons::TerminalFontReport;
using quillfen::icons::TerminalIcons;
using Status = TerminalIcons::Status;
using FontStatus = TerminalFontReport::Status;

namespace {

// The id must be one that withID knows, because the result is dereferenced unchecked.
IconTerminal known(std::string_view id) { return *IconTerminal::withID(id); }

// The icon is left empty on purpose for these tests: an icon path seen in a row can then only have
// come from somewhere else, such as the registry.
InstalledTerminal installed(std::string id, std::string name, bool supported,
                            CaretStrategy::Value strategy = CaretStrategy::Probe{}) {
    return {.id = std::move(id), .name = std::move(name), .icon = "", .supported = supported,
            .strategy = CaretStrategy{strategy}};
}

// kitty (autocomplete, icons, font, colours), Zed (input method only), foot (autocomplete
// only) and VS Code (known only to the icons feature).
AppTableInputs inputs() {
    // Order matters: tests address the terminals and reports by index. Rows come out as 0 kitty, 1
    // Zed, 2 foot and 3 VS Code, and reports[1] is VS Code.
    AppTableInputs in;
    in.terminals = {installed("net.kovidgoyal.kitty", "kitty", true),
                    installed("dev.zed.Zed", "Zed", true, CaretStrategy::InputMethod{}),
                    installed("foot", "foot", true)};
    in.reports = {{known("kitty"), Status::ready, "Icons on", false},
                  {known("vscode"), Status::canTurnOn, "Can show icons", false}};
    in.fontReports = {{known("kitty"), FontStatus::canFollow, std::nullopt, "kitty draws with Menlo", true},
                      {known("vscode"), FontStatus::following, "Hack Nerd Font", "VS Code follows", false}};
    // Ghostty is listed here but not installed, and the row count of four shows that this alone
    // adds no row.
    in.nativeTerminals = {NativeTerminal::kitty, NativeTerminal::ghostty};
    return in;
}

} // namespace

TEST(AppsTable, RowsAreTheInstalledTerminalsThenTheIconFeaturesOwn) {
    auto in = inputs();
    auto rows = appRows(in);
    // An assertion, not an expectation, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 4u);
    // The installed id is "net.kovidgoyal.kitty" while the icons feature says "kitty", so the two
    // are matched by more than equal id strings.
    EXPECT_EQ(rows[0].terminal, known("kitty"));
    EXPECT_EQ(rows[0].native, NativeTerminal::kitty);
    EXPECT_EQ(rows[0].autocomplete, true);
    // Zed's cell follows the input-method switch.
    EXPECT_EQ(rows[1].autocomplete, false);
    EXPECT_EQ(rows[1].terminal, std::nullopt);
    EXPECT_EQ(rows[2].id, "foot");
    EXPECT_EQ(rows[3].id, "vscode");
    EXPECT_EQ(rows[3].name, "VS Code");
    // Three states are in play: true, false, and no value for a terminal that autocomplete has
    // nothing to say about.
    EXPECT_EQ(rows[3].autocomplete, std::nullopt);
    EXPECT_EQ(rows[3].native, std::nullopt);
    // The switch is read while rows are built, so the rows have to be made again to see it.
    in.zedInput = true;
    EXPECT_EQ(appRows(in)[1].autocomplete, true);
    // A terminal the colours cannot reach takes no native.
    in.nativeTerminals = {NativeTerminal::ghostty};
    EXPECT_EQ(appRows(in)[0].native, std::nullopt);
    EXPECT_TRUE(appRows(AppTableInputs{}).empty());

    std::vector<std::pair<std::string, double>> columns;
    // Gathering heading and width in one list checks the column order along with both values.
    for (auto column : allAppColumns) {
        columns.emplace_back(label(column), width(column));
    }
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, double>>{
                           {"Autocomplete", 120}, {"Icons", 68}, {"Font", 68}, {"Colors", 68}}));
}

// The rows are built once and only the inputs change afterwards, so the differing lines come from
// what detailLine reads at the time of the call.
TEST(AppsTable, DetailLineByFirstRuleThatApplies) {
    auto in = inputs();
    const auto rows = appRows(in);
    EXPECT_EQ(detailLine(rows[0], in), "Icons on");
    EXPECT_EQ(detailLine(rows[1], in), "Autocomplete: not supported");
    EXPECT_EQ(detailLine(rows[2], in), "Autocomplete: the popup opens at the cursor");
    EXPECT_EQ(detailLine(rows[3], in), "Can show icons");
    in.autocompleteOn = false;
    EXPECT_EQ(detailLine(rows[2], in), "Autocomplete: off");
    // Not supported wins over off: switching autocomplete on would not help this terminal.
    EXPECT_EQ(detailLine(rows[1], in), "Autocomplete: not supported");
    in.autocompleteOn = true;
    EXPECT_FALSE(detailWarns(rows[0], in));
    // Choosing a font moves the line from the icons report to the font report. For kitty that also
    // brings the warning, as its font report ends in true; the one for VS Code ends in false.
    in.chosenFont = "JetBrainsMono Nerd Font Mono";
    EXPECT_EQ(detailLine(rows[0], in), "kitty draws with Menlo");
    EXPECT_EQ(detailLine(rows[3], in), "VS Code follows");
    EXPECT_TRUE(detailWarns(rows[0], in));
    EXPECT_FALSE(detailWarns(rows[3], in));
}

// Each case changes fresh inputs, builds the rows and compares one whole cell, so a wrong label or
// help text fails as surely as a wrong state.
TEST(AppsTable, CellRules) {
    struct Case {
        std::string name;
        std::function<void(AppTableInputs&)> change;
        size_t row;
        AppColumn column;
        // After the kind and label come on, enabled and the help text. A toggle with true, false
        // is on but can't be clicked, as the font switch is during "all". A default cell is the
        // dash.
        AppCell cell;
    };
    const std::string colorsHelp =
        "Its windows open in these colors from the start. Turning it off puts its own colors back.";
    // The other fields keep their defaults, so a spinning cell must carry no label or help.
    const AppCell spin{.kind = Kind::spinner};
    // The busy string decides who spins. "all" spins the icon cells, a bare id the icon cell of
    // that terminal, and "font:" plus an id its font cell. A download spins neither; it only
    // disables the switch.
    const std::vector<Case> cases = {
        {"autocomplete check", {}, 0, AppColumn::autocomplete,
         {Kind::check, "Autocomplete works", false, false, "The popup opens at the cursor"}},
        {"zed without input method", {}, 1, AppColumn::autocomplete,
         {Kind::emptyCircle, "Autocomplete not supported", false, false, "Not supported"}},
        {"editor has no autocomplete", {}, 3, AppColumn::autocomplete, {}},
        {"integration gone: no check", [](auto& in) { in.autocompleteOn = false; }, 0, AppColumn::autocomplete,
         {Kind::emptyCircle, "Autocomplete off", false, false, "Autocomplete is off"}},
        {"integration gone: unsupported stays", [](auto& in) { in.autocompleteOn = false; }, 1, AppColumn::autocomplete,
         {Kind::emptyCircle, "Autocomplete not supported", false, false, "Not supported"}},
        {"unknown to icons: icons dash", {}, 2, AppColumn::icons, {}},
        {"unknown to icons: font dash", {}, 2, AppColumn::font, {}},
        {"unknown to icons: colors dash", {}, 2, AppColumn::colors, {}},
        {"icons ready", {}, 0, AppColumn::icons, {Kind::toggle, "Icons in kitty", true, true, "Icons on"}},
        {"icons unavailable", [](auto& in) { in.reports[1].status = Status::unavailable; }, 3, AppColumn::icons,
         {Kind::toggle, "Icons in VS Code", false, false, "Can show icons"}},
        {"busy all: every icon spins", [](auto& in) { in.busy = "all"; }, 3, AppColumn::icons, spin},
        {"busy terminal: its icon spins", [](auto& in) { in.busy = "kitty"; }, 0, AppColumn::icons, spin},
        {"busy terminal: others disabled", [](auto& in) { in.busy = "kitty"; }, 3, AppColumn::icons,
         {Kind::toggle, "Icons in VS Code", false, false, "Can show icons"}},
        {"busy all: font disabled", [](auto& in) { in.busy = "all"; }, 3, AppColumn::font,
         {Kind::toggle, "The chosen font in VS Code", true, false, "VS Code follows"}},
        {"busy font: its font spins", [](auto& in) { in.busy = "font:kitty"; }, 0, AppColumn::font, spin},
        {"busy download: no spinner", [](auto& in) { in.busy = "download:Hack"; }, 0, AppColumn::icons,
         {Kind::toggle, "Icons in kitty", true, false, "Icons on"}},
        {"no font chosen: canFollow disabled", {}, 0, AppColumn::font,
         {Kind::toggle, "The chosen font in kitty", false, false, "Pick a font under Font first"}},
        {"font chosen: base family", [](auto& in) { in.chosenFont = "JetBrainsMono Nerd Font Mono"; }, 0,
         AppColumn::font, {Kind::toggle, "JetBrainsMono Nerd Font in kitty", false, true, "kitty draws with Menlo"}},
        {"following without a font keeps its detail", {}, 3, AppColumn::font,
         {Kind::toggle, "The chosen font in VS Code", true, true, "VS Code follows"}},
        {"colours not in use: disabled", {}, 0, AppColumn::colors,
         {Kind::toggle, "Colors in kitty's own settings file", false, false, colorsHelp}},
        {"colours chosen", [](auto& in) {
             // Both fields are set together, taking the switch from off and disabled in the case
             // above to on and enabled.
             in.colorsInUse = true;
             in.chosenNative = {NativeTerminal::kitty};
         }, 0, AppColumn::colors, {Kind::toggle, "Colors in kitty's own settings file", true, true, colorsHelp}},
        {"editor has no colours", [](auto& in) { in.colorsInUse = true; }, 3, AppColumn::colors, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = inputs();
        // Cases without a change hold an empty std::function, and calling one would throw.
        if (c.change) {
            c.change(in);
        }
        // Built after the change, since some inputs take effect in the rows and others in the
        // cell.
        const auto rows = appRows(in);
        ASSERT_LT(c.row, rows.size());
        EXPECT_EQ(appCell(rows[c.row], c.column, in), c.cell);
    }
}

TEST(AppsTable, ARowOnlyTheIconsFeatureKnowsTakesItsDesktopEntrysIcon) {
    quillfen::testing::TempHome home;
    const auto folder = home.data() / "applications";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the folder is scanned.
    std::ofstream(folder / "code.desktop")
        << "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code %F\n"
           "StartupWMClass=Code\nIcon=/usr/share/pixmaps/vscode.png\n";
    const auto registry = AppRegistry::scan({folder}, {});
    auto in = inputs();
    const auto rows = appRows(in, &registry);
    // Checks that the last row is the expected one, so that the icon below is not read from
    // another terminal.
    ASSERT_EQ(rows.back().id, "vscode");
    EXPECT_EQ(rows.back().icon, "/usr/share/pixmaps/vscode.png");
    // Without the entry the badge stands in.
    EXPECT_EQ(appRows(in).back().icon, "");
}

// The note needs two things: colours not in use yet, and a row that could take them. Each is
// removed in turn.
TEST(AppsTable, TheColorsNoteWaitsForTheColoursAndARowThatTakesThem) {
    auto in = inputs();
    EXPECT_TRUE(showsColorsNote(appRows(in), in));
    in.colorsInUse = true;
    EXPECT_FALSE(showsColorsNote(appRows(in), in));
    in.colorsInUse = false;
    // With no native terminals the rebuilt rows carry none, so the note has nobody to speak to.
    in.nativeTerminals.clear();
    EXPECT_FALSE(showsColorsNote(appRows(in), in));
}
