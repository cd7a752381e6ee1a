/*
 * Keeps one popup style in memory in step with its stored JSON text. A change from the app goes
 * through setStyle, which swaps the value, notifies, and lets didChangeStyle save and report it or
 * take it back. A change from the store comes through reload, which raises loading_ so that the
 * same path runs without the save. The static load, save and update need only a defaults domain.
 * The last two functions turn reports of the settings channel into reloads.
 */
#include "QuillfenUI/PopupSettings.hpp"

#include <cmath>
#include <system_error>

#include "platform/Desktop/Log.hpp"

namespace quillfen::ui {

PopupSettings::PopupSettings(platform::Defaults defaults) : defaults_(std::move(defaults)) {
    // Loaded in the body because style_ is declared before defaults_, so an initializer for it
    // would run before defaults_ exists.
    style_ = load(defaults_, &iconsDiscarded_);
}

PopupStyle PopupSettings::load(const platform::Defaults& defaults, bool* iconsDiscarded) {
    if (iconsDiscarded) {
        *iconsDiscarded = false;
    }
    // A stored value is the JSON text; any other kind of value counts as nothing stored.
    auto text = defaults.string(defaultsKey);
    if (!text) {
        return PopupStyle{};
    }
    auto style = PopupStyle::decode(*text, iconsDiscarded);
    // decode returns without touching the flag when the text as a whole is unreadable, so it is
    // set here.
    if (!style && iconsDiscarded) {
        *iconsDiscarded = true;
    }
    return style.value_or(PopupStyle{});
}

bool PopupSettings::save(const PopupStyle& style, platform::Defaults& defaults) {
    try {
        defaults.set(defaultsKey, style.encode());
        return true;
    } catch (const std::exception& e) {
        platform::Log("dev.quillfen", "settings").error("popup style not saved: {}", e.what());
        return false;
    }
}

void PopupSettings::update(platform::Defaults& defaults, const std::function<void(PopupStyle&)>& edit) {
    const std::string key(defaultsKey);
    defaults.update([&](nlohmann::json& dictionary) {
        PopupStyle style;
        const auto stored = dictionary.find(key);
        if (stored != dictionary.end() && stored->is_string()) {
            style = PopupStyle::decode(stored->get<std::string>()).value_or(PopupStyle{});
        }
        const PopupStyle before = style;
        edit(style);
        // Compared with the decoded style, not the stored text, so clamped or defaulted fields
        // alone cause no write.
        if (style != before) {
            dictionary[key] = style.encode();
        }
    });
}

void PopupSettings::setStyle(PopupStyle style) {
    if (style == style_) {
        return;
    }
    // style_ already holds the new value when listeners run; the old one is kept for the rollback.
    PopupStyle old = std::exchange(style_, std::move(style));
    styleChanged.notify();
    didChangeStyle(old);
}

void PopupSettings::editStyle(const std::function<void(PopupStyle&)>& edit) {
    PopupStyle copy = style_;
    edit(copy);
    setStyle(std::move(copy));
}

void PopupSettings::didChangeStyle(const PopupStyle& old) {
    // A listener of styleChanged may have set the old style again; that nested call has already
    // saved and reported it.
    if (style_ == old) {
        return;
    }
    // A failed save restores the old style without calling onChange.
    if (!loading_ && !save(style_, defaults_)) {
        style_ = old;
        styleChanged.notify();
        return;
    }
    if (onChange) {
        onChange(old, style_);
    }
}

void PopupSettings::reload() {
    bool discarded = false;
    PopupStyle stored = load(defaults_, &discarded);
    // A later readable value does not clear the flag.
    iconsDiscarded_ = iconsDiscarded_ || discarded;
    if (stored == style_) {
        return;
    }
    // Cleared on both ways out; left raised, it would keep later changes from being saved.
    loading_ = true;
    try {
        setStyle(std::move(stored));
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

void PopupSettings::reset() { setStyle(PopupStyle{}); }

void PopupSettings::resize(const ResizePhase& phase, int rows) {
    if (std::holds_alternative<ResizeBegan>(phase)) {
        // Offsets count from the start of the drag, so each report is applied to this snapshot;
        // applied to the current style they would add up.
        resizeStart_ = ResizeStart{style_, rows};
        return;
    }
    if (std::holds_alternative<ResizeEnded>(phase)) {
        resizeStart_.reset();
        return;
    }
    if (!resizeStart_) {
        return;
    }
    const auto& offset = std::get<ResizeChanged>(phase).offset;
    const auto& start = resizeStart_->style;
    double rowHeight = start.rowHeight();
    // A font far below the editors' range has no row height to count rows by.
    if (!(rowHeight > 0) || !std::isfinite(offset.width) || !std::isfinite(offset.height)) {
        return;
    }
    double width = std::round(start.width + offset.width);
    width = width <= PopupStyle::widthRange.lower ? PopupStyle::widthRange.lower
                                                  : std::min(width, PopupStyle::widthRange.upper);
    // At font size 13 a row is 24 high, so an offset of 50 adds round(2.08) = 2 rows to those
    // shown at the start.
    double newRows = resizeStart_->rows + std::round(offset.height / rowHeight);
    // Clamped while still a double, since converting one beyond the range of int is undefined.
    newRows = std::clamp<double>(newRows, PopupStyle::rowsLower, PopupStyle::rowsUpper);
    editStyle([&](PopupStyle& s) {
        s.width = width;
        s.maxVisibleRows = static_cast<int>(newRows);
    });
}

bool touchesPopup(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        // Without a dot the whole key is compared: "popup" and "popup.width" match, "popupStyle"
        // does not.
        if (key.substr(0, key.find('.')) == "popup") {
            return true;
        }
    }
    return false;
}

settings::SettingsChannel::Observation reloadOnPopupChanges(const settings::SettingsChannel& channel,
                                                            std::function<void(std::function<void()>)> post,
                                                            PopupSettings& settings) {
    return channel.observeChanged([post = std::move(post), &settings](const std::vector<std::string>& keys) {
        if (touchesPopup(keys)) {
            post([&settings] { settings.reload(); });
        }
    });
}

} // namespace quillfen::ui
