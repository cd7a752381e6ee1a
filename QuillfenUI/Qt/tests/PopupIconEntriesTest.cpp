/*
 * Checks how the text of an icon setting becomes a glyph, from parsing through the symbol table or
 * the picture import to the style that holds the result. The fixture joins a real icon store to
 * the settings context through its importIcon callback, so an "image:" value writes a file in the
 * temporary home. One test stands apart from the fixture: it installs a source of extra symbol
 * images, which knownSymbol and symbolImage consult, and takes it out again at its end.
 */
#include "QuillfenUI/Qt/IconStore.hpp"
#include "QuillfenUI/Qt/PopupItems.hpp"
#include "QuillfenUI/PopupSettingEntries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// The popup's icon entries against the views' own symbol table, importing into the real icon store.
class PopupIconEntriesTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    IconStore store{IconStore::defaultFolder(home.paths())};
    // importIcon captures this fixture, so the context must not be used after it. The defaults lie
    // under the temporary root, away from the user's own settings.
    settings::SettingsContext context{
        .defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
        .paths = home.paths(),
        .cli = std::nullopt,
        .importIcon = [this](const fs::path& file) { return store.importImage(file); }};

    // Flattens each outcome into one string, so that a table of cases can compare them: "none" for
    // no glyph of its own, the glyph's type and content, or "value:" and "refused:" for the two
    // kinds of error.
    std::string glyph(const std::string& text) {
        try {
            auto parsed = PopupSettingEntries::parseIconGlyph(text, IconKind::command, context);
            if (!parsed) {
                return "none";
            }
            if (auto* symbol = std::get_if<KindIcon::Symbol>(&*parsed)) {
                return "symbol " + symbol->name;
            }
            if (auto* image = std::get_if<KindIcon::Image>(&*parsed)) {
                return "image " + image->fileName;
            }
            // std::get throws if the glyph is some other type; neither handler below catches that,
            // so a new alternative fails the test instead of passing as text.
            return "text " + std::get<KindIcon::Text>(*parsed).text;
        } catch (const settings::ValueError& error) {
            return "value: " + error.expected();
        } catch (const settings::SettingsError& error) {
            return "refused: " + error.message();
        }
    }
    // Written to the home folder itself, so that "~/" paths in the settings reach it.
    fs::path picture(const std::string& name) {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        fs::path path = home.home() / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    size_t storedFiles() {
        std::error_code error;
        size_t count = 0;
        // The error_code forms don't throw: a folder that does not exist yet sets the error and
        // counts as 0 files.
        for (fs::directory_iterator it(store.folder(), error), end; !error && it != end; it.increment(error)) {
            ++count;
        }
        return count;
    }
};

TEST_F(PopupIconEntriesTest, SymbolsByTheTableTheViewsDraw) {
    const std::string symbolExpected =
        "value: symbol: and a symbol the popup draws (quillfen settings set popup.icon.command --help lists them)";
    // A known prefix with a bad name gets the advice about symbols, while an unknown prefix gets
    // the list of all forms. Prefixes are case-sensitive, so "Symbol:" is unknown, yet "DEFAULT"
    // is accepted in capitals.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"symbol:doc", "symbol doc"},
        {"symbol:play.fill", "symbol play.fill"},
        {"symbol:", symbolExpected},
        {"symbol:no.such.symbol", symbolExpected},
        {"Symbol:doc", "value: symbol:<SF Symbol name>, text:<1\u20132 characters>, image:<path> or default"},
        {"DEFAULT", "none"},
    };
    for (const auto& [text, result] : cases) {
        EXPECT_EQ(glyph(text), result) << text;
    }
    // The entries accept every name the views draw (most of them from the app's catalogue).
    EXPECT_EQ(drawnSymbolNames().size(), 81u);
    // An empty table would pass this loop unnoticed; the exact count above rules that out, and has
    // to change whenever a symbol is added or removed.
    for (auto name : drawnSymbolNames()) {
        EXPECT_EQ(glyph("symbol:" + std::string(name)), "symbol " + std::string(name));
    }
    // The kinds' own symbols and the warning are painted by the views without a catalogue.
    for (IconKind kind : allIconKinds()) {
        EXPECT_TRUE(isDrawnSymbol(symbolName(kind))) << symbolName(kind);
        EXPECT_TRUE(knownSymbol(symbolName(kind))) << symbolName(kind);
    }
    EXPECT_TRUE(knownSymbol("exclamationmark.triangle.fill"));
}

// The views draw a symbol they lack through the images the app gives them.
TEST(PopupSymbolImages, SymbolsBeyondTheTableComeFromTheGivenImages) {
    const QColor orange(255, 149, 0);
    // The state without given images, which the end of the test has to restore.
    EXPECT_FALSE(knownSymbol("cpu"));
    EXPECT_TRUE(symbolImage("cpu", orange, QSize(16, 16)).isNull());
    std::vector<std::string> asked;
    setSymbolImages([&](const QString& name, const QColor& color, QSize pixels) {
        asked.push_back(name.toStdString());
        if (name != QStringLiteral("cpu")) {
            // A null image says that the source lacks the symbol; knownSymbol then answers false.
            return QImage();
        }
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    });
    EXPECT_TRUE(knownSymbol("cpu"));
    EXPECT_FALSE(knownSymbol("no.such.symbol"));
    // Width and height differ so that swapping them would show.
    const QImage cpu = symbolImage("cpu", orange, QSize(16, 12));
    ASSERT_EQ(cpu.size(), QSize(16, 12));
    EXPECT_EQ(QColor(cpu.pixel(8, 6)), orange);
    // The table's own symbols never reach the given images.
    asked.clear();
    const QImage flag = symbolImage("flag", orange, QSize(24, 24));
    EXPECT_TRUE(asked.empty());
    // Counts pixels with any opacity. More than 20 shows that something was drawn, and fewer than
    // 24 × 24 = 576 that it is a shape and not a filled square.
    int inked = 0;
    for (int y = 0; y < flag.height(); ++y) {
        for (int x = 0; x < flag.width(); ++x) {
            inked += qAlpha(flag.pixel(x, y)) > 0;
        }
    }
    EXPECT_GT(inked, 20);
    EXPECT_LT(inked, 24 * 24);
    // A default QSize is -1 × -1, so there is nothing to draw even though the symbol is known.
    EXPECT_TRUE(symbolImage("cpu", orange, QSize()).isNull());
    // The installed function refers to the local list above, so it has to be gone before the test
    // returns.
    setSymbolImages({});
    EXPECT_FALSE(knownSymbol("cpu"));
}

TEST_F(PopupIconEntriesTest, PicturesAreImportedIntoTheIconsFolder) {
    picture("pics/dot.png");
    const std::string result = glyph("image:~/pics/dot.png");
    ASSERT_THAT(result, ::testing::StartsWith("image ")) << result;
    // Skips the 6 characters of "image "; the "image:" read back further down is just as long.
    const std::string name = result.substr(6);
    EXPECT_TRUE(name.ends_with(".png"));
    EXPECT_EQ(name.size(), 36u + 4u);
    EXPECT_TRUE(fs::exists(store.folder() / name));

    // Through the entry: the style names the stored file.
    auto entries = PopupSettingEntries::iconSettings(IconKind::folder);
    PopupStyle style;
    // Setting the entry performs the import, this time from an absolute path. What get() returns
    // afterwards is the name of the stored copy, not the path given here.
    entries[0].storage.field<PopupStyle>()->set(style, "image:" + (home.home() / "pics/dot.png").string(), context);
    const std::string read = entries[0].storage.field<PopupStyle>()->get(style);
    ASSERT_THAT(read, ::testing::StartsWith("image:"));
    EXPECT_EQ(style.imageNames(), std::set<std::string>{read.substr(6)});

    const fs::path large = home.home() / "large.png";
    picture("large.png");
    // One byte over the limit, made of padding, so its size is the only reason to refuse it.
    fs::resize_file(large, IconStore::maxImportBytes + 1);
    qtest::writeFile(home.home() / "notes.txt", "not a picture");
    // Counted after the successful imports, so the comparison at the end shows that neither
    // refusal added a file.
    const size_t before = storedFiles();
    // The message carries the full path, with "~" already expanded.
    EXPECT_EQ(glyph("image:~/large.png"), "refused: " + large.string() + " is over 10 MB: pick a smaller image");
    EXPECT_EQ(glyph("image:~/notes.txt"),
              "refused: " + (home.home() / "notes.txt").string() + " is not an image Quillfen can open");
    EXPECT_EQ(storedFiles(), before);
}

} // namespace
} // namespace quillfen::ui
