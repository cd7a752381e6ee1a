#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "QuillfenUI/Qt/WindowSurface.hpp"
#include "ViewTesting.hpp"
#include "X11Session.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::ui {
namespace {

using namespace viewtest;
namespace qtest = quillfen::testing;
namespace fs = std::filesystem;

std::string focusedWindow() {
    return trimmed(X11Session::current().run({"/usr/bin/xdotool", "getwindowfocus"}));
}

// Runs the application's event loop until the condition holds.
bool pumpUntil(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

class PanelX11Test : public ::testing::Test {
protected:
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    PopupSettings settings{defaults};
    std::unique_ptr<qtest::Process> terminal;
    std::string terminalId;

    void SetUp() override {
        // A window of another program that has the focus, as a terminal would.
        qtest::Process::Options options;
        options.argv = {"/usr/bin/xmessage", "-name", "quillfen-terminal", "-geometry", "420x160+60+60",
                        "a terminal"};
        options.environment = {{"DISPLAY", X11Session::current().display()}};
        terminal = std::make_unique<qtest::Process>(options);
        auto& x = X11Session::current();
        ASSERT_TRUE(qtest::waitUntil([&] {
            terminalId = trimmed(x.run({"/usr/bin/xdotool", "search", "--classname", "quillfen-terminal"}));
            return !terminalId.empty();
        }));
        terminalId = terminalId.substr(0, terminalId.find('\n'));
        x.run({"/usr/bin/xdotool", "windowactivate", "--sync", terminalId});
        ASSERT_TRUE(qtest::waitUntil([&] { return focusedWindow() == terminalId; }));
    }

    std::unique_ptr<PopupWindowController> controller() {
        PopupWindowEnvironment environment;
        environment.reducesMotion = [] { return true; };
        return std::make_unique<PopupWindowController>(settings, [] {}, environment);
    }

    // Suggestions the engine gives for a line, from the fixture specs.
    std::vector<completion::Suggestion> completions(std::string_view line) {
        completion::CompletionEngine engine{
            std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_SOURCE_DIR) / "quillfen/tests/fixtures/specs"),
            nullptr, 200, home.paths()};
        auto completion = engine.complete({.left = line});
        return completion ? completion->suggestions : std::vector<completion::Suggestion>{};
    }

    static std::string idOf(FloatingPanel& panel) { return std::to_string(panel.winId()); }
};

TEST_F(PanelX11Test, ARelayoutKeepsTheTopLeftCorner) {
    auto c = controller();
    c->show(numbered(12), 0, 0, std::nullopt, {300, 500, 2, 17});
    std::string id = idOf(c->panel());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    WindowInfo before = windowInfo(id);
    c->perform(PopupMenuAction::toggleHints);
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).height == before.height - 23; }));
    WindowInfo after = windowInfo(id);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(focusedWindow(), terminalId);
}

TEST_F(PanelX11Test, AScreenshotWithRealSuggestions) {
    auto suggestions = completions("git ch");
    ASSERT_GE(suggestions.size(), 2u);
    auto c = controller();
    c->show(suggestions, suggestions[1].id, 2, std::nullopt, {120, 800 - 140 - 17, 8, 17});
    std::string id = idOf(c->panel());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    WindowInfo info = windowInfo(id);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    fs::create_directories(QUILLFEN_ARTEFACTS);
    fs::path file = fs::path(QUILLFEN_ARTEFACTS) / "popup-x11.png";
    ASSERT_TRUE(shot.copy(0, 0, 700, 600).save(QString::fromStdString(file.string()), "PNG"));
    // The popup is on the screen: its area is not the empty root's flat colour.
    QColor root = shot.pixelColor(1270, 790);
    EXPECT_GT(countInk(shot, QRectF(info.x, info.y, info.width, info.height), root), info.width * info.height / 4);
}

// Mapped before the scene graph has drawn anything: the window shows the popup's own
// colour, not black, until its first frame; then the rows.
TEST_F(PanelX11Test, BeforeItsFirstFrameThePanelShowsItsBackdrop) {
    auto c = controller();
    c->show(completions("git ch"), 0, 2, std::nullopt, {120, 800 - 140 - 17, 8, 17});
    const std::string id = idOf(c->panel());
    // No events processed here: Qt has not rendered a frame yet.
    ASSERT_TRUE(qtest::waitUntil([&] { return windowInfo(id).viewable; }));
    const WindowInfo info = windowInfo(id);
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QColor backdrop = c->panel().color();
    ASSERT_EQ(backdrop.alphaF(), 1);
    std::map<QRgb, int> colours;
    for (int y = info.y; y < info.y + info.height; ++y) {
        for (int x = info.x; x < info.x + info.width; ++x) {
            ++colours[before.pixel(x, y)];
        }
    }
    EXPECT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours.begin()->first, backdrop.rgb()) << QColor(colours.begin()->first).name().toStdString();

    EXPECT_TRUE(pumpUntil([&] {
        QImage after = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return countInk(after, QRectF(info.x, info.y, info.width, info.height), backdrop) > info.width * info.height / 50;
    })) << "no rows drawn";
}

xcb_atom_t internedAtom(xcb_connection_t* connection, std::string_view name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Where a window of this application is on the screen, and whether it is viewable, as the
// X server has it after every request made so far.
struct Placement {
    QRect rect;
    bool viewable = false;
};

Placement placementOf(xcb_connection_t* connection, xcb_window_t window) {
    Placement placed;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto* at = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (geometry && at && attributes) {
        placed.rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        placed.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    std::free(geometry);
    std::free(at);
    std::free(attributes);
    return placed;
}

// Returns once the window manager has handled what this connection asked of it so far: it
// answers a request for a new window's frame extents after the requests sent before it.
bool windowManagerCaughtUp(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t extents = internedAtom(connection, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = internedAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    const bool answered = qtest::waitUntil([&] {
        auto* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool set = reply && xcb_get_property_value_length(reply) == 16;
        std::free(reply);
        return set;
    });
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

// The top-level window that holds a window: the window manager's frame of a managed one.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (;;) {
        auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) {
            return window;
        }
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE) {
            return window;
        }
        window = parent;
    }
}

// Whether the first window is stacked above the second among the root window's children.
bool stackedAbove(xcb_connection_t* connection, xcb_window_t upper, xcb_window_t lower) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree) {
        return false;
    }
    // Bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    const auto up = std::find(order.begin(), order.end(), topLevelOf(connection, upper));
    const auto low = std::find(order.begin(), order.end(), topLevelOf(connection, lower));
    return up != order.end() && low != order.end() && up > low;
}

std::vector<xcb_atom_t> atomsOf(xcb_connection_t* connection, xcb_window_t window, std::string_view name) {
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, internedAtom(connection, name), XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

std::vector<xcb_window_t> managedWindows(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, internedAtom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
        nullptr);
    std::vector<xcb_window_t> windows;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return windows;
}

// The panel is no window of the window manager's: it floats above the terminal however the
// terminal is raised, on every desktop, in no window list, and never takes the focus.
TEST_F(PanelX11Test, ThePanelAppearsWhereAskedWithoutTakingTheFocus) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    auto& session = X11Session::current();
    const auto terminal = static_cast<xcb_window_t>(std::stoul(terminalId));

    auto c = controller();
    double bottom = FloatingPanel::mainScreenBottom();
    ASSERT_EQ(bottom, 800);
    // A caret at (400, 300) in top-left space, 2 wide and 17 tall.
    Rect caret{400, bottom - 300 - 17, 2, 17};
    c->show(numbered(12), 2, 4, std::nullopt, caret);
    std::string id = idOf(c->panel());
    const auto panel = static_cast<xcb_window_t>(c->panel().winId());
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).viewable; }));
    WindowInfo info = windowInfo(id);
    // Names start under the word: 4 cells of 2 points and the name inset left of the caret.
    EXPECT_EQ(info.x, 400 - 8 - 36);
    EXPECT_EQ(info.y, 300 + 17 + 2);
    EXPECT_EQ(info.width, 440);
    EXPECT_EQ(info.height, 285);

    auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, panel), nullptr);
    ASSERT_NE(attributes, nullptr);
    EXPECT_TRUE(attributes->override_redirect) << "the window manager manages the panel";
    std::free(attributes);
    EXPECT_EQ(topLevelOf(connection, panel), panel) << "the window manager framed the panel";
    // As mapped, after Qt wrote its own type.
    EXPECT_EQ(atomsOf(connection, panel, "_NET_WM_WINDOW_TYPE"),
              std::vector<xcb_atom_t>{internedAtom(connection, "_NET_WM_WINDOW_TYPE_COMBO")});
    const auto managed = managedWindows(connection);
    ASSERT_NE(std::find(managed.begin(), managed.end(), terminal), managed.end()) << "no window list to look in";
    EXPECT_EQ(std::find(managed.begin(), managed.end(), panel), managed.end()) << "the panel is in the window list";

    EXPECT_EQ(focusedWindow(), terminalId) << "the terminal keeps the focus";
    std::string active = session.run({"/usr/bin/xprop", "-root", "_NET_ACTIVE_WINDOW"});
    std::string panelHex = fmt::format("{:#x}", c->panel().winId());
    EXPECT_EQ(active.find(panelHex), std::string::npos) << active;
    EXPECT_TRUE(stackedAbove(connection, panel, terminal));

    // The terminal raised, and clicked, as a person brings it to the front: the panel stays
    // above it, without being shown again.
    session.run({"/usr/bin/xdotool", "windowraise", terminalId});
    ASSERT_TRUE(windowManagerCaughtUp(connection));
    EXPECT_TRUE(stackedAbove(connection, panel, terminal)) << "below the raised terminal";
    session.run({"/usr/bin/xdotool", "mousemove", "--sync", "80", "80", "click", "1", "mousemove", "--sync", "restore"});
    ASSERT_TRUE(windowManagerCaughtUp(connection));
    EXPECT_TRUE(stackedAbove(connection, panel, terminal)) << "below the clicked terminal";
    EXPECT_EQ(focusedWindow(), terminalId);

    // A window mapped after it goes to the top of the window manager's stack: the panel
    // shown again goes above it, and the focus still stays.
    qtest::Process::Options options;
    options.argv = {"/usr/bin/xmessage", "-name", "quillfen-other", "-geometry", "300x200+500+250", "another window"};
    options.environment = {{"DISPLAY", session.display()}};
    qtest::Process other(options);
    std::string otherId;
    ASSERT_TRUE(qtest::waitUntil([&] {
        otherId = trimmed(session.run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "quillfen-other"}));
        return !otherId.empty();
    }));
    const auto otherWindow = static_cast<xcb_window_t>(std::stoul(otherId.substr(0, otherId.find('\n'))));
    session.run({"/usr/bin/xdotool", "windowactivate", "--sync", terminalId});
    ASSERT_TRUE(qtest::waitUntil([&] { return focusedWindow() == terminalId; }));
    c->show(numbered(12), 3, 0, std::nullopt, {600, bottom - 200 - 17, 2, 17});
    ASSERT_TRUE(pumpUntil([&] { return windowInfo(id).x == 600 - 36; }));
    EXPECT_EQ(windowInfo(id).y, 200 + 17 + 2);
    EXPECT_TRUE(stackedAbove(connection, panel, otherWindow));
    EXPECT_TRUE(stackedAbove(connection, panel, terminal));
    EXPECT_EQ(focusedWindow(), terminalId);

    // On another desktop the terminal goes from the screen, the panel does not; shown
    // again there, it is on the screen.
    if (std::stoi(trimmed(session.run({"/usr/bin/xdotool", "get_num_desktops"}))) < 2) {
        session.run({"/usr/bin/xdotool", "set_num_desktops", "2"});
    }
    session.run({"/usr/bin/xdotool", "set_desktop", "1"});
    struct Back {
        X11Session& session;
        ~Back() { session.run({"/usr/bin/xdotool", "set_desktop", "0"}); }
    } back{session};
    ASSERT_TRUE(qtest::waitUntil([&] { return !windowInfo(terminalId).viewable; }));
    EXPECT_TRUE(windowInfo(id).viewable);
    c->hide();
    ASSERT_TRUE(pumpUntil([&] { return !windowInfo(id).viewable; }));
    c->show(numbered(12), 3, 0, std::nullopt, {300, bottom - 200 - 17, 2, 17});
    EXPECT_TRUE(pumpUntil([&] { return windowInfo(id).viewable && windowInfo(id).x == 300 - 36; }));
}

// Shown again with fewer rows further right and down, as typing narrows the list and moves
// the caret: wherever the X server has the window at its new place, it shows its new rows,
// never the picture it had at its old place.
TEST_F(PanelX11Test, AtItsNewPlaceThePanelShowsOnlyItsNewRows) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };

    auto c = controller();
    c->show(numbered(12), 0, 0, std::nullopt, {120, 800 - 140 - 17, 8, 17});
    const auto window = static_cast<xcb_window_t>(c->panel().winId());
    const QColor backdrop = c->panel().color();
    Placement old;
    ASSERT_TRUE(pumpUntil([&] {
        old = placementOf(connection, window);
        return old.viewable && countInk(screen(), old.rect, backdrop) > old.rect.width() * old.rect.height() / 50;
    }));

    c->show(completions("git ch"), 0, 2, std::nullopt, {400, 800 - 300 - 17, 8, 17});
    // Nothing drawn since: no events were processed. Whatever the window manager was asked
    // by now, it has done.
    ASSERT_TRUE(windowManagerCaughtUp(connection));
    std::vector<QImage> seen;
    const auto look = [&] {
        const Placement now = placementOf(connection, window);
        if (now.viewable && now.rect.topLeft() != old.rect.topLeft()) {
            seen.push_back(screen().copy(now.rect));
        }
        return now;
    };
    look();
    ASSERT_TRUE(pumpUntil([&] { return look().rect.height() < old.rect.height() && seen.size() >= 3; }));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    const Placement placed = placementOf(connection, window);
    const QImage drawn = screen().copy(placed.rect);
    ASSERT_GT(countInk(drawn, QRectF(QPointF(0, 0), QSizeF(drawn.size())), backdrop), drawn.width() * drawn.height() / 50);
    // The window manager may move the window before it resizes it: the part both have.
    bool kept = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        const QRect common(0, 0, std::min(seen[i].width(), drawn.width()), std::min(seen[i].height(), drawn.height()));
        const bool same = seen[i].copy(common) == drawn.copy(common);
        EXPECT_TRUE(same) << "look " << i << " at the new place shows another picture";
        // What it showed, beside what it settled on, to tell a wrong frame from a late one.
        if (!same) {
            const auto keep = [](const QImage& image, const std::string& name) {
                fs::create_directories(QUILLFEN_ARTEFACTS);
                EXPECT_TRUE(image.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / name).string()), "PNG"));
            };
            keep(seen[i], "popup-new-place-look-" + std::to_string(i) + ".png");
            if (!kept) {
                keep(drawn, "popup-new-place-settled.png");
                kept = true;
            }
        }
    }
}

// The next keystroke's rows for a panel on screen are drawn as soon as the events already
// queued are handled: no timer of the window's runs first.
TEST_F(PanelX11Test, NewRowsOnScreenAreDrawnWithTheQueuedEvents) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const Rect caret{120, 800 - 140 - 17, 8, 17};

    auto c = controller();
    c->show(numbered(6), 0, 0, std::nullopt, caret);
    const auto window = static_cast<xcb_window_t>(c->panel().winId());
    const QColor backdrop = c->panel().color();
    ASSERT_TRUE(pumpUntil([&] {
        const Placement placed = placementOf(connection, window);
        return placed.viewable && countInk(screen(), placed.rect, backdrop) > placed.rect.width() * placed.rect.height() / 50;
    }));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    const QRect rect = placementOf(connection, window).rect;
    const QImage before = screen().copy(rect);

    // As many rows at the same caret: the same frame, other names.
    std::vector<completion::Suggestion> next;
    for (int i = 0; i < 6; ++i) {
        next.push_back(suggestion(50 + i, "switch" + std::to_string(i), "branch " + std::to_string(i)));
    }
    c->show(next, 52, 0, std::nullopt, caret);
    QCoreApplication::sendPostedEvents(); // events only, no timers
    const QImage drawn = screen().copy(rect);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    const QImage settled = screen().copy(placementOf(connection, window).rect);
    ASSERT_FALSE(settled == before) << "the new rows were never drawn";
    EXPECT_TRUE(drawn == settled) << "the new rows waited for a timer";
}

// The part of a window the X server shows, in the window's own space: all of it, or the
// part its shape cuts it to.
QRect shownPart(xcb_connection_t* connection, xcb_window_t window) {
    QRect part;
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto* extents = xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, window), nullptr);
    if (geometry && extents) {
        part = extents->bounding_shaped ? QRect(extents->bounding_shape_extents_x, extents->bounding_shape_extents_y,
                                                extents->bounding_shape_extents_width, extents->bounding_shape_extents_height)
                                        : QRect(0, 0, geometry->width, geometry->height);
    }
    std::free(geometry);
    std::free(extents);
    return part;
}

// A list that gets shorter on screen keeps its window, cut to the rows it shows, at the edge
// that faces the caret: no new size, no second picture of the whole window. A longer one
// widens the cut again in the same window. Under the popup's caret and above it.
TEST_F(PanelX11Test, AShorterListCutsTheWindowToItsRows) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const double bottom = FloatingPanel::mainScreenBottom();
    const int twoRows = static_cast<int>(std::lround(settings.style().panelSize(2).height));

    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "above the caret" : "under the caret");
        const Rect caret = above ? Rect{300, 60, 8, 17} : Rect{120, bottom - 140 - 17, 8, 17};
        const QImage under = screen();

        // The popup of two rows as it shows when its window is made for them.
        auto reference = controller();
        reference->show(numbered(2), 0, 0, std::nullopt, caret);
        const auto referenceWindow = static_cast<xcb_window_t>(reference->panel().winId());
        const QColor backdrop = reference->panel().color();
        QRect referenceRect;
        ASSERT_TRUE(pumpUntil([&] {
            const Placement placed = placementOf(connection, referenceWindow);
            referenceRect = placed.rect;
            return placed.viewable && countInk(screen(), placed.rect, backdrop) > placed.rect.width() * placed.rect.height() / 50;
        }));
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        const QImage expected = screen().copy(referenceRect);
        reference->hide();
        ASSERT_TRUE(pumpUntil([&] { return screen().copy(referenceRect) == under.copy(referenceRect); }));

        auto c = controller();
        c->show(numbered(7), 0, 0, std::nullopt, caret);
        const auto window = static_cast<xcb_window_t>(c->panel().winId());
        Placement whole;
        ASSERT_TRUE(pumpUntil([&] {
            whole = placementOf(connection, window);
            return whole.viewable && countInk(screen(), whole.rect, backdrop) > whole.rect.width() * whole.rect.height() / 50;
        }));
        ASSERT_EQ(shownPart(connection, window), QRect(QPoint(), whole.rect.size()));

        c->show(numbered(2), 0, 0, std::nullopt, caret);
        ASSERT_TRUE(pumpUntil([&] { return shownPart(connection, window).height() == twoRows; }));
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(placementOf(connection, window).rect, whole.rect) << "the window took another frame";
        const QRect cut = shownPart(connection, window);
        EXPECT_EQ(cut, QRect(0, above ? whole.rect.height() - twoRows : 0, whole.rect.width(), twoRows));
        const QRect onScreen = cut.translated(whole.rect.topLeft());
        EXPECT_EQ(onScreen, referenceRect) << "the rows are not where a window of their own shows them";
        const Rect frame = toTopLeft(c->panel().frame(), bottom);
        EXPECT_EQ(QRectF(frame.x, frame.y, frame.width, frame.height).toRect(), onScreen)
            << "the panel's frame is not the part shown";
        const QImage now = screen();
        EXPECT_EQ(countDiffering(now.copy(onScreen), expected, 0), 0) << "the cut shows other pixels than the rows' own window";
        // Past the cut, what is under the window shows.
        const QRect past = above ? QRect(whole.rect.topLeft(), QSize(whole.rect.width(), whole.rect.height() - twoRows))
                                 : QRect(whole.rect.x(), whole.rect.y() + twoRows, whole.rect.width(), whole.rect.height() - twoRows);
        EXPECT_EQ(countDiffering(now.copy(past), under.copy(past), 0), 0) << "the window shows past its rows";
        fs::create_directories(QUILLFEN_ARTEFACTS);
        const fs::path file = fs::path(QUILLFEN_ARTEFACTS) / (std::string("popup-cut-") + (above ? "above" : "under") + ".png");
        EXPECT_TRUE(now.copy(whole.rect.adjusted(-40, -40, 40, 40)).save(QString::fromStdString(file.string()), "PNG"));

        c->show(numbered(7), 0, 0, std::nullopt, caret);
        ASSERT_TRUE(pumpUntil([&] { return shownPart(connection, window) == QRect(QPoint(), whole.rect.size()); }));
        EXPECT_EQ(placementOf(connection, window).rect, whole.rect);
        c->hide();
        ASSERT_TRUE(pumpUntil([&] { return !placementOf(connection, window).viewable; }));
    }
}

// The fade-in of a panel shown from hidden: each frame shows it as far as it has come by
// then, the first one too, which is never drawn clear.
TEST_F(PanelX11Test, EveryFrameOfTheFadeInShowsHowFarItHasCome) {
    PopupWindowEnvironment environment;
    environment.reducesMotion = [] { return false; };
    PopupWindowController c(settings, [] {}, environment);
    std::vector<double> drawn;
    QObject::connect(&c.panel(), &QQuickWindow::afterSynchronizing, c.content(),
                     [&] { drawn.push_back(c.content()->opacity()); }, Qt::DirectConnection);
    for (int round = 0; round < 2; ++round) {
        drawn.clear();
        c.show(numbered(6), 0, 0, std::nullopt, {120, 800 - 140 - 17, 8, 17});
        EXPECT_EQ(c.content()->opacity(), 0) << "a fade starts from clear";
        ASSERT_TRUE(pumpUntil([&] { return !drawn.empty() && drawn.back() == 1; }));
        EXPECT_GT(drawn.front(), 0) << "round " << round << ": the first frame drew the popup clear";
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end())) << "round " << round;
        c.hide();
        ASSERT_TRUE(pumpUntil([&] { return !c.panel().isExposed(); }));
    }
}

// Drawn ahead while hidden, the panel is never on screen with the rows it drew then: its
// first show has only its backdrop and then the rows asked for, the same picture as a panel
// that was not drawn ahead.
TEST_F(PanelX11Test, DrawnAheadThePanelShowsOnlyTheRowsAskedFor) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const Rect caret{120, 800 - 140 - 17, 8, 17};
    const auto rows = completions("git ch");
    ASSERT_GE(rows.size(), 2u);

    // The picture of a panel that was not drawn ahead.
    QImage expected;
    {
        auto plain = controller();
        plain->show(rows, 0, 2, std::nullopt, caret);
        const auto window = static_cast<xcb_window_t>(plain->panel().winId());
        const QColor backdrop = plain->panel().color();
        // Drawn and settled: two looks in a row alike, with the rows' ink.
        QImage last;
        ASSERT_TRUE(pumpUntil([&] {
            const Placement placed = placementOf(connection, window);
            expected = placed.viewable ? screen().copy(placed.rect) : QImage();
            const bool drawn = !expected.isNull() &&
                               countInk(expected, QRectF(QPointF(0, 0), QSizeF(expected.size())), backdrop) >
                                   expected.width() * expected.height() / 50;
            const bool steady = drawn && expected == last;
            last = expected;
            return steady;
        }));
        plain->hide();
        ASSERT_TRUE(pumpUntil([&] { return !placementOf(connection, window).viewable; }));
    }

    auto c = controller();
    ASSERT_TRUE(c->drawAhead());
    const auto window = static_cast<xcb_window_t>(c->panel().winId());
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(c->panel().isVisible());
    EXPECT_FALSE(placementOf(connection, window).viewable) << "drawing ahead showed the window";
    EXPECT_TRUE(c->model().suggestions().empty()) << "the rows drawn ahead stay in the popup";

    const QColor backdrop = c->panel().color();
    c->show(rows, 0, 2, std::nullopt, caret);
    std::vector<QImage> seen;
    ASSERT_TRUE(pumpUntil([&] {
        const Placement placed = placementOf(connection, window);
        if (placed.viewable) {
            seen.push_back(screen().copy(placed.rect));
        }
        return !seen.empty() && seen.back() == expected;
    })) << "the panel drawn ahead does not show the rows asked for";
    for (size_t i = 0; i < seen.size(); ++i) {
        const QImage& look = seen[i];
        const bool backdropOnly = countInk(look, QRectF(QPointF(0, 0), QSizeF(look.size())), backdrop) == 0;
        EXPECT_TRUE(backdropOnly || look == expected) << "look " << i << " shows another picture";
    }
}

// What a compositing manager does first: own the selection "_NET_WM_CM_S<screen>" with a
// window of its own, until it goes.
class CompositorStandIn {
public:
    explicit CompositorStandIn(const std::string& display) {
        int screen = 0;
        connection_ = xcb_connect(display.c_str(), &screen);
        EXPECT_EQ(xcb_connection_has_error(connection_), 0);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        EXPECT_NE(atom, nullptr);
        xcb_set_selection_owner(connection_, window, atom ? atom->atom : XCB_ATOM_NONE, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(connection_);
    }
    ~CompositorStandIn() { xcb_disconnect(connection_); }
    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

private:
    xcb_connection_t* connection_ = nullptr;
};

TEST_F(PanelX11Test, WithoutACompositorThePanelIsOpaqueInThePopupsOwnColour) {
    const std::string& display = X11Session::current().display();
    // openbox manages windows but blends none of them.
    EXPECT_FALSE(compositorOwnsScreen(display));
    EXPECT_FALSE(WindowSurface::detect().composited);
    auto c = controller();
    QColor expected = c->viewState().backgroundColor();
    expected.setAlphaF(1);
    EXPECT_EQ(c->panel().color(), expected);
    {
        CompositorStandIn compositor(display);
        EXPECT_TRUE(compositorOwnsScreen(display));
        EXPECT_TRUE(WindowSurface::detect().composited);
    }
    // Its selection goes with it.
    EXPECT_TRUE(qtest::waitUntil([&] { return !compositorOwnsScreen(display); }));
}

} // namespace
} // namespace quillfen::ui
