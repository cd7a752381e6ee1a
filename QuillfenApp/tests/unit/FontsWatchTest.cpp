// The fonts folders followed through inotify, in a temporary folder.
#include "QuillfenApp/DesktopObservers/FontsWatch.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>
#include <poll.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// Whether the watch reports a change once its descriptor is readable (or after a
// moment with nothing to read).
bool changes(FontsWatch& watch) {
    pollfd ready{.fd = watch.fd(), .events = POLLIN, .revents = 0};
    ::poll(&ready, 1, 2000);
    return watch.dispatch();
}

TEST(FontsWatch, SeesFontsAddedRemovedAndInFoldersMadeLater) {
    qtest::TempHome home;
    const fs::path user = home.data() / "fonts";
    const fs::path system = home.root() / "usr/share/fonts";
    fs::create_directories(system / "truetype");
    FontsWatch watch({user, system});
    ASSERT_GE(watch.fd(), 0);

    // In a subfolder of a folder that existed.
    qtest::writeFile(system / "truetype/A.ttf", "font");
    EXPECT_TRUE(changes(watch));
    fs::remove(system / "truetype/A.ttf");
    EXPECT_TRUE(changes(watch));

    // The user's folder did not exist: made with its parents, then a font in it.
    fs::create_directories(user / "Nerd");
    EXPECT_TRUE(changes(watch));
    qtest::writeFile(user / "Nerd/B.otf", "font");
    EXPECT_TRUE(changes(watch));
    fs::create_directories(user / "Nerd/More");
    EXPECT_TRUE(changes(watch));
    qtest::writeFile(user / "Nerd/More/C.otf", "font");
    EXPECT_TRUE(changes(watch));

    // Beside the fonts folders: nothing.
    qtest::writeFile(home.data() / "other.txt", "x");
    fs::create_directories(home.data() / "applications");
    EXPECT_FALSE(changes(watch));
    EXPECT_EQ(FontsWatch::standardFolders(home.paths()).front(), user);
}

} // namespace
} // namespace quillfen::app
