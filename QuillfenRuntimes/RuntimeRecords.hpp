#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenRuntimes/RuntimeTool.hpp"
#include "platform/MessageError.hpp"

namespace quillfen::runtimesclient {

// An answer of the installer that does not have the shape the app reads.
class DecodingError : public platform::MessageError {
public:
    using MessageError::MessageError;
};

// One installed version, an element of the `list` answer.
struct InstalledRuntime {
    std::string version;
    std::string path;
    bool isDefault = false;
    std::vector<std::string> aliases;
    std::vector<std::string> verified;

    const std::string& id() const { return version; }
    std::optional<std::string> ltsLabel() const;
    bool operator==(const InstalledRuntime&) const = default;
};

// One published release, an element of the `list-remote` answer.
struct RemoteRelease {
    std::string version;
    bool prerelease = false;
    std::vector<std::string> aliases;
    std::optional<std::string> date;

    const std::string& id() const { return version; }
    std::optional<std::string> ltsLabel() const;
    bool operator==(const RemoteRelease&) const = default;
};

// One version pin in force for a folder, an element of the `current` answer.
struct CurrentPin {
    std::string tool;
    std::string request;
    std::string source;
    std::optional<std::string> path;
    bool operator==(const CurrentPin&) const = default;
};

// The answer of `xcode platforms` for one Xcode.
struct XcodePlatforms {
    struct Runtime {
        std::string runtimeID;
        std::string name;
        std::string version;
        std::optional<std::string> build;
        std::optional<std::string> state;
        bool deletable = false;
        std::optional<std::int64_t> sizeBytes;
        bool forXcode = false;

        // Name, version and build, each after a blank: the blank stays without a build.
        std::string id() const;
        // Deletable, named, and not already being deleted.
        bool isRemovable() const;
        bool operator==(const Runtime&) const = default;
    };
    std::vector<Runtime> installed;
    std::vector<std::string> downloadable;
    bool operator==(const XcodePlatforms&) const = default;
};

// The long-term-support label for a release's aliases: "LTS Jod" for lts-jod, "LTS" for
// lts, else none.
std::optional<std::string> ltsLabel(const std::vector<std::string>& aliases);

// Readers of the answers: keys exactly as the installer writes them, unknown keys
// ignored; a missing required key or a value of the wrong type throws DecodingError.
InstalledRuntime decodeInstalledRuntime(const nlohmann::json& value);
RemoteRelease decodeRemoteRelease(const nlohmann::json& value);
CurrentPin decodeCurrentPin(const nlohmann::json& value);
XcodePlatforms decodeXcodePlatforms(const nlohmann::json& value);

// Whole answers from standard output. A text that is not JSON throws DecodingError too.
// `list`: tool ids that are no RuntimeTool are skipped.
std::map<RuntimeTool, std::vector<InstalledRuntime>> decodeListAnswer(const std::string& text);
std::vector<RemoteRelease> decodeReleasesAnswer(const std::string& text);
std::vector<CurrentPin> decodePinsAnswer(const std::string& text);
XcodePlatforms decodePlatformsAnswer(const std::string& text);

} // namespace quillfen::runtimesclient
