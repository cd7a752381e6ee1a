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
    settings::SettingsContext context{
        .defaults = platform::Defaults("dev.quillfen.Quillfen", home.root() / "defaults"),
        .paths = home.paths(),
        .cli = std::nullopt,
        .importIcon = [this](const fs::path& file) { return store.importImage(file); }};

    std::string glyph(const std::string& text) {
        try {
            auto parsed = PopupSettingEntries::parseIconGlyph(text, context);
            if (!parsed) {
                return "none";
            }
            if (auto* symbol = std::get_if<KindIcon::Symbol>(&*parsed)) {
                return "symbol " + symbol->name;
            }
            if (auto* image = std::get_if<KindIcon::Image>(&*parsed)) {
                return "image " + image->fileName;
            }
            return "text " + std::get<KindIcon::Text>(*parsed).text;
        } catch (const settings::ValueError& error) {
            return "value: " + error.expected();
        } catch (const settings::SettingsError& error) {
            return "refused: " + error.message();
        }
    }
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
        for (fs::directory_iterator it(store.folder(), error), end; !error && it != end; it.increment(error)) {
            ++count;
        }
        return count;
    }
};

TEST_F(PopupIconEntriesTest, SymbolsByTheTableTheViewsDraw) {
    const std::string symbolExpected = "value: symbol: and a symbol the popup draws (terminal, flag, square.dashed, play.fill, doc, folder, star, exclamationmark.triangle.fill)";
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
    // The names the entries accept are the ones the views draw.
    for (auto name : drawnSymbolNames()) {
        EXPECT_TRUE(knownSymbol(name)) << name;
        EXPECT_EQ(glyph("symbol:" + std::string(name)), "symbol " + std::string(name));
    }
    for (IconKind kind : allIconKinds()) {
        EXPECT_TRUE(isDrawnSymbol(symbolName(kind))) << symbolName(kind);
    }
}

TEST_F(PopupIconEntriesTest, PicturesAreImportedIntoTheIconsFolder) {
    picture("pics/dot.png");
    const std::string result = glyph("image:~/pics/dot.png");
    ASSERT_THAT(result, ::testing::StartsWith("image ")) << result;
    const std::string name = result.substr(6);
    EXPECT_TRUE(name.ends_with(".png"));
    EXPECT_EQ(name.size(), 36u + 4u);
    EXPECT_TRUE(fs::exists(store.folder() / name));

    // Through the entry: the style names the stored file.
    auto entries = PopupSettingEntries::iconSettings(IconKind::folder);
    PopupStyle style;
    entries[0].storage.field<PopupStyle>()->set(style, "image:" + (home.home() / "pics/dot.png").string(), context);
    const std::string read = entries[0].storage.field<PopupStyle>()->get(style);
    ASSERT_THAT(read, ::testing::StartsWith("image:"));
    EXPECT_EQ(style.imageNames(), std::set<std::string>{read.substr(6)});

    const fs::path large = home.home() / "large.png";
    picture("large.png");
    fs::resize_file(large, IconStore::maxImportBytes + 1);
    qtest::writeFile(home.home() / "notes.txt", "not a picture");
    const size_t before = storedFiles();
    EXPECT_EQ(glyph("image:~/large.png"), "refused: " + large.string() + " is over 10 MB: pick a smaller image");
    EXPECT_EQ(glyph("image:~/notes.txt"),
              "refused: " + (home.home() / "notes.txt").string() + " is not an image Quillfen can open");
    EXPECT_EQ(storedFiles(), before);
}

} // namespace
} // namespace quillfen::ui
