// The AT-SPI reader where no accessibility answers: no session bus at all, or a session
// bus whose accessibility is turned off. A live tree is read in the app's X11 tests.
#include "QuillfenCaret/AtSpiAccessibility.hpp"
#include "QuillfenCaret/CaretLocator.hpp"
#include "testing/DbusSession.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace quillfen::caret {
namespace {

namespace qtest = quillfen::testing;
using S = CaretStrategy;

// Its bounds, 484 by 316, are the 480 by 312 grid below plus 2 on each side, so a grid lookup can
// succeed where accessibility gives nothing.
class OneWindow : public WindowList {
public:
    // The same window is returned for any pid, so the lookups below don't depend on which process
    // is asked for.
    std::vector<Window> windows(std::int32_t) const override { return {{.bounds = {50, 60, 484, 316}, .layer = 0}}; }
    std::optional<Front> frontmost() const override { return std::nullopt; }
};

TEST(AtSpiAccessibility, WithoutAnAccessibilityBusNothingIsPlaced) {
    struct Case {
        const char* name;
        bool privateBus;
    };
    for (const Case& c : {Case{"no session bus", false}, Case{"accessibility off", true}}) {
        qtest::TempHome home;
        home.setEnv("DISPLAY", std::nullopt);
        home.setEnv("AT_SPI_BUS_ADDRESS", std::nullopt);
        // The path lies in the temporary home and nothing here creates a socket there, so
        // connecting to it has to fail.
        home.setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.tmp() / "no-bus").string());
        std::unique_ptr<qtest::DbusSession> bus;
        if (c.privateBus) {
            bus = std::make_unique<qtest::DbusSession>();
        }
        auto accessibility = makeAtSpiAccessibility();
        EXPECT_FALSE(accessibility->isTrusted()) << c.name;
        EXPECT_EQ(accessibility->application(static_cast<std::int32_t>(::getpid())), nullptr) << c.name;

        OneWindow windows;
        CaretDesktop desktop;
        // The desktop holds plain pointers, so both the reader and the window list are declared
        // before the locator and outlive it.
        desktop.accessibility = accessibility.get();
        desktop.windows = &windows;
        desktop.displayScale = [](const Rect&) { return 1.0; };
        CaretLocator locator(desktop);
        CaretLocator::Request request;
        request.pid = static_cast<std::int32_t>(::getpid());
        request.shell = 1;
        request.grid = protocol::GridCursor{
            .row = 3, .column = 7, .size = {.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312}};
        request.strategy = {S::Ax{}};
        // This strategy has no grid to turn to, so the request's grid report doesn't help it.
        EXPECT_EQ(locator.lookup(request), std::nullopt) << c.name;
        // A terminal that also has a grid is placed from it instead.
        request.strategy = {S::Grid{GridLayout::generic()}};
        const auto grid = locator.lookup(request);
        // Without this check the last comparison could pass with two empty results.
        ASSERT_NE(grid, std::nullopt) << c.name;
        request.strategy = {S::AxOrGrid{GridLayout::generic()}};
        EXPECT_EQ(locator.lookup(request), grid) << c.name;
    }
}

} // namespace
} // namespace quillfen::caret
