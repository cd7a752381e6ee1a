#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "QuillfenApp/KitModel/Motion.hpp"
#include "platform/ChangeSignal.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::kit {

// Whether one foldable section is open, remembered under its own key in the app's
// defaults: "open", "folded", or nothing while the user has never changed it.
// Main thread only.
class FoldState {
public:
    static constexpr std::string_view open = "open";
    static constexpr std::string_view folded = "folded";

    FoldState(platform::Defaults defaults, std::string key);

    const std::string& key() const { return key_; }
    // The stored text; empty while the key is absent or holds no text.
    std::string stored() const;
    // The section's default until the first change; then whether it was opened. Any
    // text but "open" reads as folded.
    bool isOpen(bool defaultOpen) const;
    // Stores "open" or "folded" (never nothing, so a later default cannot reopen it);
    // the section jumps.
    void setOpen(bool open);
    // Stores the state with the fold spring, or with none when motion is reduced.
    void change(bool open, bool reduceMotion);

    // Every change of any section in this process, with the animation it takes, so each
    // view of the same key follows.
    using Changes = platform::ChangeSignal<const std::string&, std::optional<Spring>>;
    static Changes& changes();

private:
    void store(bool open, std::optional<Spring> animation);

    platform::Defaults defaults_;
    std::string key_;
};

} // namespace quillfen::kit
