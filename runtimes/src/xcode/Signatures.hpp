#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Apple's own checks of an Xcode download and app, through pkgutil, codesign and spctl.
namespace quillfen::runtimes::xcode {

// The .xip must be signed as Apple software by Apple's software-update chain up to the
// pinned Apple Root CA; gives the proof.
std::string checkXipSignature(const std::filesystem::path& xip);
// The app must pass codesign against Apple's requirement, carry Apple's identifier, team
// and chain, and be accepted by Gatekeeper; gives the three proofs.
std::vector<std::string> checkAppSignature(const std::filesystem::path& app);

} // namespace quillfen::runtimes::xcode
