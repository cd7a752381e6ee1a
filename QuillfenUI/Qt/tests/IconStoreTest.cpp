/*
 * Runs the icon store against real files in a temporary home: pictures are written, imported, read
 * back and pruned, and the tests look both at what the store returns and at what is left on the
 * disk. The fixture's picture() makes the input and failure() turns a refused import into its
 * error kind. The last test adds stored popup settings, since those decide which images still
 * count as used.
 */
#include "QuillfenUI/Qt/IconStore.hpp"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

class IconStoreTest : public ::testing::Test {
protected:
    // Declared before the store because the store's folder comes from its paths; members are built
    // in this order and destroyed in reverse.
    qtest::TempHome home;
    IconStore store{IconStore::defaultFolder(home.paths())};

    // A PNG of one colour, padded after its end to `bytes` when given.
    fs::path picture(const std::string& name, int width, int height, std::optional<std::uintmax_t> bytes = {}) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(255, 0, 0));
        fs::path path = home.tmp() / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        // Growing the file adds zero bytes after the PNG's end, where a decoder has already
        // stopped, so the picture stays readable at any larger size.
        if (bytes) {
            fs::resize_file(path, *bytes);
        }
        return path;
    }
    // Any other exception passes through and fails the test. If nothing is thrown, the failure is
    // recorded first, so the value returned after it cannot make a test pass.
    IconImportError::Kind failure(const fs::path& file) {
        try {
            store.importImage(file);
        } catch (const IconImportError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "imported " << file;
        return {};
    }
};

TEST_F(IconStoreTest, AnImportIsCentredInATransparentSquare) {
    // The longer side is scaled to 96: 200 × 0.48 = 96 and 100 × 0.48 = 48, which leaves 96 - 48 =
    // 48 rows, 24 above and 24 below.
    auto name = store.importImage(picture("wide.png", 200, 100));
    EXPECT_EQ(store.folder(), home.data() / "quillfen/Icons");
    EXPECT_TRUE(name.ends_with(".png"));
    EXPECT_EQ(name.size(), 36u + 4u);
    QImage stored(QString::fromStdString((store.folder() / name).string()));
    ASSERT_EQ(stored.size(), QSize(96, 96));
    // 96 × 48 in the middle: rows 24 to 71.
    const std::tuple<int, int, int> samples[] = {{48, 10, 0}, {48, 23, 0}, {0, 24, 255}, {48, 48, 255},
                                                 {95, 71, 255}, {48, 72, 0}, {48, 90, 0}};
    // Rows 23 and 24, and 71 and 72, lie on either side of the picture's edges, so a shift by one
    // row fails.
    for (const auto& [x, y, alpha] : samples) {
        EXPECT_EQ(qAlpha(stored.pixel(x, y)), alpha) << x << "," << y;
    }
    EXPECT_EQ(qRed(stored.pixel(48, 48)), 255);
    EXPECT_NE(store.importImage(picture("wide.png", 200, 100)), name) << "every import gets a new name";
}

TEST_F(IconStoreTest, TheSizeLimitIsTenMillionBytes) {
    std::string name;
    // Exactly 10,000,000 bytes is still accepted; the file one byte larger below is refused.
    ASSERT_NO_THROW(name = store.importImage(picture("limit.png", 10, 10, 10'000'000)));
    // The picture is stored, not the padding after it.
    QImage stored(QString::fromStdString((store.folder() / name).string()));
    ASSERT_EQ(stored.size(), QSize(96, 96));
    // The 10 × 10 source was enlarged to the square, so its middle is opaque red.
    EXPECT_EQ(stored.pixel(48, 48), qRgba(255, 0, 0, 255));
    EXPECT_LT(fs::file_size(store.folder() / name), 1'000'000u);
    EXPECT_EQ(failure(picture("over.png", 10, 10, 10'000'001)), IconImportError::Kind::tooLarge);
    // The one file is that of limit.png: the refused import left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(store.folder()), fs::directory_iterator()), 1);
    EXPECT_STREQ(IconImportError::tooLarge().what(), "That file is over 10 MB. Pick a smaller image.");
}

TEST_F(IconStoreTest, WhatDoesNotLoadIsUnreadableAndLeavesNoFile) {
    qtest::writeFile(home.tmp() / "notes.png", "not an image");
    EXPECT_EQ(failure(home.tmp() / "notes.png"), IconImportError::Kind::unreadable);
    EXPECT_EQ(failure(home.tmp() / "missing.png"), IconImportError::Kind::unreadable);
    // Neither a FIFO nor an endless device keeps the import waiting or reading.
    ASSERT_EQ(::mkfifo((home.tmp() / "fifo.png").c_str(), 0600), 0);
    EXPECT_EQ(failure(home.tmp() / "fifo.png"), IconImportError::Kind::unreadable);
    // The link gives the device a .png name, so the name alone cannot be the reason for refusing
    // it.
    fs::create_symlink("/dev/zero", home.tmp() / "zero.png");
    EXPECT_EQ(failure(home.tmp() / "zero.png"), IconImportError::Kind::unreadable);
    // Not even the folder exists: a failed import must not create it.
    EXPECT_FALSE(fs::exists(store.folder()));
}

TEST_F(IconStoreTest, RefusedNamesNeverReachTheDisk) {
    // The three files below really exist under their refused names, so a missing file cannot
    // explain the empty answers. A backslash is an ordinary character in a Linux file name.
    fs::create_directories(store.folder() / "sub");
    fs::copy_file(picture("a.png", 4, 4), store.folder() / ".hidden.png");
    fs::copy_file(picture("a.png", 4, 4), store.folder() / "sub/inner.png");
    fs::copy_file(picture("a.png", 4, 4), store.folder() / "back\\slash.png");
    for (const char* name : {"", ".hidden.png", "sub/inner.png", "back\\slash.png", "../Icons/x.png"}) {
        EXPECT_FALSE(store.image(name)) << name;
    }
}

TEST_F(IconStoreTest, LoadedImagesAreCachedUntilRemoved) {
    auto name = store.importImage(picture("a.png", 30, 30));
    EXPECT_FALSE(store.image("other.png"));
    ASSERT_TRUE(store.image(name));
    // Deleted behind the store's back, so only the copy in memory can answer the next call.
    fs::remove(store.folder() / name);
    EXPECT_TRUE(store.image(name)) << "served from the cache";

    auto second = store.importImage(picture("b.png", 30, 30));
    ASSERT_TRUE(store.image(second));
    qtest::writeFile(store.folder() / "notes.txt", "kept");
    // An empty set means no image is in use: the second picture goes, but the text file, which is
    // not an icon, stays.
    store.removeUnused({});
    EXPECT_FALSE(fs::exists(store.folder() / second));
    EXPECT_TRUE(fs::exists(store.folder() / "notes.txt"));
    EXPECT_FALSE(store.image(second));
    // Only files it removed leave the cache.
    EXPECT_TRUE(store.image(name));
}

TEST_F(IconStoreTest, RemovingKeepsTheNamedImages) {
    auto kept = store.importImage(picture("a.png", 8, 8));
    auto dropped = store.importImage(picture("b.png", 8, 8));
    store.removeUnused({kept});
    EXPECT_TRUE(fs::exists(store.folder() / kept));
    EXPECT_FALSE(fs::exists(store.folder() / dropped));
    // This folder was never created; pruning it has to be a quiet no-op.
    IconStore missing(home.root() / "nowhere");
    EXPECT_NO_THROW(missing.removeUnused({}));
}

TEST_F(IconStoreTest, AnUnreadableStoredMapPrunesNothing) {
    platform::Defaults defaults(std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults");
    auto a = store.importImage(picture("a.png", 8, 8));
    auto b = store.importImage(picture("b.png", 8, 8));
    // Stops two braces short, with "icons" and the root still open, so that each half of the test
    // can end it differently: "}}" closes a readable map, while the added "widget" entry makes one
    // that can't be read.
    std::string map = R"({"icons": {"file": {"glyph": {"image": {"_0": ")" + a + R"("}}}, "folder": {"glyph": {"image": {"_0": ")" + b + R"("}}})";

    defaults.set(PopupSettings::defaultsKey, map + R"(, "widget": {}}})");
    PopupSettings bad(defaults);
    // An edit after the failed read must not make the style in memory the measure of what is used:
    // the stored map still names both files.
    bad.editStyle([&](PopupStyle& s) { s.editIcon(IconKind::option, [](KindIcon& i) { i.glyph = KindIcon::Text{"o"}; }); });
    pruneUnusedIcons(bad, store);
    EXPECT_TRUE(fs::exists(store.folder() / a));
    EXPECT_TRUE(fs::exists(store.folder() / b));

    defaults.set(PopupSettings::defaultsKey, map + "}}");
    PopupSettings good(defaults);
    // Clearing the folder's glyph drops the only mention of b, while the file kind still names a,
    // so just b is removed.
    good.editStyle([&](PopupStyle& s) { s.editIcon(IconKind::folder, [](KindIcon& i) { i.glyph.reset(); }); });
    pruneUnusedIcons(good, store);
    EXPECT_TRUE(fs::exists(store.folder() / a));
    EXPECT_FALSE(fs::exists(store.folder() / b));
}

} // namespace
} // namespace quillfen::ui
