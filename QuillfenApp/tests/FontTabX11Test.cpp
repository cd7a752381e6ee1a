// The Terminal section's Font tab on a private X server with a window manager, over the
// system's fonts backend driving the installer's test build against a loopback HTTPS
// Nerd Fonts release: "Get" installs the font into the home and chooses it.
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/Subprocess.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "testing/TestCa.hpp"
#include "ViewTesting.hpp"

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// SetUp builds a one-font release on the loopback server and opens the settings over it; the test
// then only clicks and looks. The order in SetUp matters: font file, archive, served replies,
// environment, stored defaults, and last the window, whose fonts backend is made from the paths as
// they stand then.
class FontTabSection : public ::testing::Test {
protected:
    // Declaration order is construction order here: the CA and the defaults take their folders
    // from the home, and the server takes the CA. Destruction runs the other way, so the home goes
    // last.
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
    std::unique_ptr<kit::AppLook> look;
    std::unique_ptr<settingswindow::SettingsWindow> window;

    void SetUp() override {
        kit::KitEnvironment::setAnimationsOffByDefault(true);
        // A release of one font, made with real glyph tables so fontconfig names its family.
        const fs::path stage = home.root() / "stage";
        fs::create_directories(stage);
        const nlohmann::json faces = nlohmann::json::array(
            {{{"file", (stage / "MesloLGMNerdFontMono-Regular.ttf").string()}, {"family", "MesloLGM Nerd Font Mono"},
              {"ps", "MesloLGMNerdFontMono-Regular"}, {"mono", true}, {"codepoints", {0xF054, 0xE0B0}}}});
        platform::SubprocessOptions make;
        make.argv = {"/usr/bin/python3", std::string(QUILLFEN_SOURCE_DIR) + "/QuillfenIcons/tests/fixtures/make_fonts.py"};
        // The script reads the list of faces as JSON from its standard input and writes each font
        // to the path in "file".
        make.input = faces.dump();
        const auto made = platform::Subprocess::run(make);
        // A fatal failure here ends SetUp and the test body is not run, but TearDown still is; the
        // window is null then, and resetting a null pointer does nothing.
        ASSERT_TRUE(made.succeeded()) << made.stderrData;
        const fs::path file = home.root() / "Meslo.tar.xz";
        platform::SubprocessOptions pack;
        // After "-c" the two arguments arrive as sys.argv[1], the archive, and sys.argv[2], the
        // stage folder. The arcname keeps the fonts at the archive's top level, and the digest is
        // taken after the with block has closed the file, when the archive is complete.
        pack.argv = {"/usr/bin/python3", "-c",
                     "import hashlib, os, sys, tarfile\n"
                     "with tarfile.open(sys.argv[1], 'w:xz') as t:\n"
                     "    for f in sorted(os.listdir(sys.argv[2])):\n"
                     "        t.add(os.path.join(sys.argv[2], f), arcname=f)\n"
                     "print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
                     file.string(), stage.string()};
        const auto packed = platform::Subprocess::run(pack);
        ASSERT_TRUE(packed.succeeded()) << packed.stderrData;
        const std::string archive = qtest::readFile(file);
        // Used both for the served routes and for the asset URLs below, so the two cannot drift
        // apart; its last folder is also the release's tag.
        const std::string download = "/download/ryanoasis/nerd-fonts/releases/download/v3.4.0/";
        server.serve(download + "Meslo.tar.xz", qtest::Reply::ok(archive));
        // A SHA-256 digest is 64 hex digits, so the cut drops the newline print adds. Two spaces
        // and the file name follow, as sha256sum writes its lines.
        server.serve(download + "SHA-256.txt", qtest::Reply::ok(packed.stdoutData.substr(0, 64) + "  Meslo.tar.xz\n"));
        const nlohmann::json assets = nlohmann::json::array(
            {{{"name", "Meslo.tar.xz"}, {"browser_download_url", server.base() + download + "Meslo.tar.xz"},
              {"size", archive.size()}},
             {{"name", "SHA-256.txt"}, {"browser_download_url", server.base() + download + "SHA-256.txt"},
              {"size", 1}}});
        server.serve("/repos/ryanoasis/nerd-fonts/releases/latest",
                     qtest::Reply::ok(nlohmann::json{{"tag_name", "v3.4.0"}, {"assets", assets}}.dump()));
        const fs::path config = home.root() / "testbed.json";
        // The server's certificate comes from the test's own CA, so the CA's file is handed over
        // along with the address.
        qtest::writeFile(config, nlohmann::json{{"base", server.base()}, {"ca_file", ca.caFile().string()},
                                                {"pause_ms", 1}}
                                     .dump());
        // Set before the backend below is made. The two variables given nullopt must not bring a
        // fonts folder or a token from the tester's own environment into the run.
        home.setEnv("QUILLFEN_TESTBED_CONFIG", config.string());
        home.setEnv("QUILLFEN_RUNTIMES_BIN", std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed");
        home.setEnv("QUILLFEN_FONTS_DIR", std::nullopt);
        home.setEnv("GITHUB_TOKEN", std::nullopt);

        // The test calls open() without naming a section, so the stored section and tab are what
        // bring up the Font tab.
        settingswindow::storeSection(defaults, settingswindow::SettingsSection::terminals);
        defaults.set(settings::DefaultsKey::terminalTab, "font");
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        window = std::make_unique<settingswindow::SettingsWindow>(settingswindow::SettingsWindow::Inputs{
            .look = *look,
            .defaults = defaults,
            .desktopDark = false,
            .fonts = terminalpane::systemFontsBackend(platform::UserPaths::current())});
        window->window().resize(1000, 1300);
    }
    // The window goes while the look, the defaults and the home it was made from are still there.
    void TearDown() override { window.reset(); }

    QQuickItem* find(const QString& name) const { return ui::viewtest::findInTree(window->window().contentItem(), name); }
    // Pending events run first, so the picture shows the latest state. A picture that can't be
    // saved fails the test without stopping it.
    void shot(const std::string& name) {
        QCoreApplication::processEvents();
        fs::create_directories(QUILLFEN_ARTEFACTS);
        EXPECT_TRUE(window->window().grabWindow().save(QString::fromStdString(std::string(QUILLFEN_ARTEFACTS "/") + name)));
    }
};

TEST_F(FontTabSection, GetInstallsTheNerdFontFromTheReleaseAndChoosesIt) {
    window->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
    auto* fonts = window->terminal()->fonts();
    ASSERT_NE(fonts, nullptr);
    // The release is fetched once; its font offers "Get".
    QQuickItem* get = nullptr;
    // Each poll looks the button up again, since it does not exist until the release has been
    // read. The last lookup stays in get for the click below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (get = find("get-Meslo")) && get->isVisible(); }, 60000))
        << "the release's font is not offered";
    shot("terminal-font-release.png");
    // Scrolling comes before the position is worked out: mapToScene gives the place at that
    // moment, and a click outside the window would miss.
    ui::viewtest::scrollIntoView(find("page"), get);
    QTest::mouseClick(&window->window(), Qt::LeftButton, {},
                      get->mapToScene(QPointF(get->width() / 2, get->height() / 2)).toPoint());
    // The wait is on the model, not on the button. The name is the family given to the font in
    // SetUp, so the installed file has been recognised by its family.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fonts->chosenFont() == "MesloLGM Nerd Font Mono"; }, 60000))
        << "chosen: " << fonts->chosenFont().toStdString() << "; error: " << fonts->error().toStdString();
    EXPECT_TRUE(fs::exists(home.data() / "fonts/MesloLGMNerdFontMono-Regular.ttf"));
    EXPECT_TRUE(fonts->error().isEmpty()) << fonts->error().toStdString();
    // The summary names the font without "Mono", unlike the chosen family; what follows this
    // beginning is left open.
    EXPECT_TRUE(fonts->summary().startsWith("Installed MesloLGM Nerd Font and chose it")) << fonts->summary().toStdString();
    shot("terminal-font-installed.png");
}

} // namespace
} // namespace quillfen::app
