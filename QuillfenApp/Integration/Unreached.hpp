#pragma once
#include <string>

namespace quillfen::app {

// The terminal the popup last could not open in, and why: the window and the status panel
// say so rather than that autocomplete is on.
struct Unreached {
    enum class Why {
        // The terminal tells no one where its cursor is.
        unsupported,
        // It shows its cursor only through the desktop's accessibility, which is off.
        accessibility,
        // It tells the input method, which is not on.
        inputMethod,
        // A terminal the app does not know, whose cursor it could not find.
        unknown,
    };
    std::string terminal;
    Why why = Why::unknown;

    bool operator==(const Unreached&) const = default;

    std::string title() const { return "Autocomplete doesn't reach " + terminal; }
    std::string detail() const {
        switch (why) {
        case Why::unsupported:
            return terminal + " doesn't tell other apps where its cursor is, so the popup can't open there. The terminals in "
                              "Settings › Terminal › Apps work.";
        case Why::accessibility:
            return terminal + " shows its cursor only through Accessibility. Allow Accessibility, then open a new " + terminal +
                   " window.";
        case Why::inputMethod:
            return terminal + " tells the input method where its cursor is. Turn on Quillfen's input method in Settings › "
                              "Terminal › Apps.";
        case Why::unknown:
            break;
        }
        return "Quillfen doesn't know " + terminal + " and found no cursor in its window. The terminals in Settings › "
                                                     "Terminal › Apps work.";
    }
};

} // namespace quillfen::app
