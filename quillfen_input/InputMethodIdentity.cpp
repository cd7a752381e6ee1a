/*
 * Keeps the fixed table of identities and picks one by the app's bundle identifier.
 */
#include "quillfen_input/InputMethodIdentity.hpp"

namespace quillfen::input {

const std::array<InputMethodIdentity, 2>& InputMethodIdentity::all() {
    // Built on first use and kept until exit, so the references handed out by normal, staging and
    // forApp stay valid.
    static const std::array<InputMethodIdentity, 2> identities = {
        InputMethodIdentity{.sourceID = "dev.quillfen.inputmethod.Quillfen", .linkName = "QuillfenInput.app"},
        InputMethodIdentity{.sourceID = "dev.quillfen.inputmethod.QuillfenStaging",
                            .linkName = "QuillfenStagingInput.app"},
    };
    return identities;
}

const InputMethodIdentity& InputMethodIdentity::normal() { return all()[0]; }
const InputMethodIdentity& InputMethodIdentity::staging() { return all()[1]; }

const InputMethodIdentity& InputMethodIdentity::forApp(const std::optional<std::string>& appBundleID) {
    // An empty optional compares unequal to the string, so an app without an identifier gets the
    // normal identity.
    return appBundleID == "dev.quillfen.Quillfen.staging" ? staging() : normal();
}

} // namespace quillfen::input
