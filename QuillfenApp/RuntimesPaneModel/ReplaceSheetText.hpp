#pragma once
#include <string>

#include "QuillfenApp/RuntimesPaneModel/ManagerReplacement.hpp"

namespace quillfen::runtimespane {

// The replace sheet's words for the state of a replacement.
std::string sheetTitle(const ManagerReplacement& flow);
std::string sheetNote(const ManagerReplacement& flow);
// The reviewing phase's main button: its label and what it will do, as a sentence.
std::string primaryLabel(const ManagerReplacement& flow);
std::string primaryHint(const ManagerReplacement& flow);
// What a found version's row says of it: "already installed (20.11.1)", "checking…".
std::string availabilityText(const Availability& availability, const shell::LegacyVersion& version);
// The version row's toggle, as assistive technologies read it.
std::string checkLabel(const std::string& toolTitle, const shell::LegacyVersion& version);
std::string checkHint(const Availability& availability, const shell::LegacyVersion& version);

} // namespace quillfen::runtimespane
