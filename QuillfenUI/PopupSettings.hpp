#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenUI/ChangeSignal.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::ui {

// One report of the popup's resize grip.
struct ResizeChanged {
    // From the drag's start: width positive to the right, height positive downward.
    Size offset;
    bool operator==(const ResizeChanged&) const = default;
};
struct ResizeBegan {
    bool operator==(const ResizeBegan&) const = default;
};
struct ResizeEnded {
    bool operator==(const ResizeEnded&) const = default;
};
using ResizePhase = std::variant<ResizeChanged, ResizeBegan, ResizeEnded>;

// The running app's popup style, kept under "popupStyle" in its defaults domain as the
// style's compact JSON text. Main thread only.
class PopupSettings {
public:
    static constexpr std::string_view defaultsKey = "popupStyle";

    explicit PopupSettings(platform::Defaults defaults);

    // The stored style; the default style when nothing readable is stored.
    // iconsDiscarded, when given, tells whether a stored value or its icon map could
    // not be read, so the imported images it named are unknown.
    static PopupStyle load(const platform::Defaults& defaults, bool* iconsDiscarded = nullptr);
    // Failures to write are logged, and false: the previous value stays.
    static bool save(const PopupStyle& style, platform::Defaults& defaults);
    // Reads, edits and writes the stored style in one locked step, so a change another
    // process made meanwhile stays. Throws what the edit or the write throws; nothing is
    // written then, nor when the edit leaves the style as it was.
    static void update(platform::Defaults& defaults, const std::function<void(PopupStyle&)>& edit);

    const PopupStyle& style() const { return style_; }
    // An equal style changes nothing; any other is announced, saved (unless it came
    // from the store) and handed to onChange with the previous one. One that cannot be
    // saved is taken back at once and announced again, so no view shows it.
    void setStyle(PopupStyle style);
    // One edit of the current style through the setter.
    void editStyle(const std::function<void(PopupStyle&)>& edit);
    // Applies the stored value when another process changed it; never writes back.
    void reload();
    void reset();
    // rows: the rows the popup shows now.
    void resize(const ResizePhase& phase, int rows);
    // Whether a value loaded since start-up had an unreadable icon map: imported images
    // must then not be pruned, or a bad map would delete every one of them.
    bool iconsDiscarded() const { return iconsDiscarded_; }

    // Fires after style() changed, before saving and onChange.
    ChangeSignal<> styleChanged;
    std::function<void(const PopupStyle& old, const PopupStyle& now)> onChange;

private:
    void didChangeStyle(const PopupStyle& old);

    PopupStyle style_;
    platform::Defaults defaults_;
    struct ResizeStart {
        PopupStyle style;
        int rows;
    };
    std::optional<ResizeStart> resizeStart_;
    bool loading_ = false;
    bool iconsDiscarded_ = false;
};

// Whether a change report of the settings channel names a key of the popup's group.
bool touchesPopup(const std::vector<std::string>& keys);

// Reloads settings whenever the channel reports a popup change. The channel's handler
// runs on its own thread, so the reload is handed to post, which runs it on the
// thread that owns settings; settings must outlive the observation.
[[nodiscard]] settings::SettingsChannel::Observation reloadOnPopupChanges(
    const settings::SettingsChannel& channel, std::function<void(std::function<void()>)> post,
    PopupSettings& settings);

} // namespace quillfen::ui
