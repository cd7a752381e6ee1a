#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quillfen::platform {

// The bundle tree the build makes: <root>/Quillfen.app/Contents with Info.plist,
// MacOS/ (the programs) and Resources/.
class Bundle {
public:
    explicit Bundle(std::filesystem::path contents);

    // The bundle the running program lives in, found from /proc/self/exe; nullopt when
    // the program does not run from a bundle (tests run from the build tree).
    static std::optional<Bundle> main();
    // The bundle whose Contents folder holds the given executable's folder.
    static std::optional<Bundle> containing(const std::filesystem::path& executable);

    const std::filesystem::path& contents() const { return contents_; }
    std::filesystem::path executables() const { return contents_ / "MacOS"; }
    std::filesystem::path resources() const { return contents_ / "Resources"; }
    std::filesystem::path executable(const std::string& name) const { return executables() / name; }
    std::filesystem::path resource(const std::string& relative) const { return resources() / relative; }

    // Values of Info.plist: the identifier ("dev.quillfen.Quillfen" or the staging one),
    // the version and the flavour; empty when missing. infoValue is the text of a key's
    // <string>; empty when the key is missing or its value is not text.
    std::string identifier() const { return infoValue("CFBundleIdentifier"); }
    std::string version() const { return infoValue("CFBundleShortVersionString"); }
    std::string flavour() const { return infoValue("QuillfenFlavour"); }
    std::string infoValue(const std::string& key) const;

    // The running program's own path.
    static std::filesystem::path currentExecutable();

private:
    std::filesystem::path contents_;
};

} // namespace quillfen::platform
