#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuillfenRuntimes/InstallEvent.hpp"
#include "QuillfenRuntimes/RuntimeRecords.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::runtimesclient {

// The app's one way to act on runtimes: every call is a run of quillfen-runtimes with
// "--json" first. A runner holds no state but where the installer is, so copies are
// interchangeable and calls may overlap. Every call blocks its thread until the child has
// ended: callers run them off the main thread. Both outputs are read together as they
// come, so a child filling one pipe never stalls.
class RuntimesHelper {
public:
    RuntimesHelper(std::filesystem::path executable, platform::UserPaths paths);

    // The installer for the running program, or none when it cannot be found.
    static std::optional<RuntimesHelper> find(const platform::UserPaths& paths);

    const std::filesystem::path& executable() const { return executable_; }
    const platform::UserPaths& paths() const { return paths_; }

    // One finished run. status is the exit code, or -1 when a signal ended the child.
    struct Collected {
        int status = 0;
        std::string stdoutData;
        std::string stderrData;
    };
    using EventSink = std::function<void(InstallEvent)>;

    // The program and full argument list for a command (without "--json").
    std::pair<std::filesystem::path, std::vector<std::string>> command(const std::vector<std::string>& arguments) const;

    // Runs to the end. Set-up and launch failures throw RuntimesError "Quillfen couldn't
    // run one of its parts: ...". Input that the child does not read is dropped; writing
    // it never raises SIGPIPE in this process.
    Collected collect(const std::vector<std::string>& arguments, const std::optional<std::string>& input = std::nullopt,
                      const std::optional<std::filesystem::path>& directory = std::nullopt,
                      const std::optional<platform::Environment>& environment = std::nullopt) const;
    // Standard output of a run that ended with status 0; else throws RuntimesError.
    std::string capture(const std::vector<std::string>& arguments, const std::optional<std::string>& input = std::nullopt,
                        const std::optional<std::filesystem::path>& directory = std::nullopt,
                        const std::optional<platform::Environment>& environment = std::nullopt) const;
    // A command whose standard output is read as event lines while it runs: each event
    // goes to the sink as soon as its line is complete, on this thread. Returns when the
    // child has ended and both outputs are read; a failed run throws RuntimesError (the
    // last error event, else the end of standard error).
    void stream(const std::vector<std::string>& arguments, const EventSink& sink) const;

    // Commands the app sends.
    std::map<RuntimeTool, std::vector<InstalledRuntime>> list() const;
    // Releases that are not prereleases, newest (last listed) first.
    std::vector<RemoteRelease> listRemote(RuntimeTool tool, bool refresh) const;
    std::vector<CurrentPin> current(const std::filesystem::path& folder) const;
    void uninstall(RuntimeTool tool, const std::string& version) const;
    void use(RuntimeTool tool, const std::string& version) const;
    // Installs a version, events as in stream().
    void install(RuntimeTool tool, const std::string& version, const std::optional<std::filesystem::path>& from,
                 const EventSink& sink) const;
    bool appleSessionStatus() const;
    void saveAppleSession(const std::string& session) const;
    void clearAppleSession() const;
    void selectXcode(const std::string& version) const;
    void xcodeFirstLaunch(const std::string& version) const;
    XcodePlatforms xcodePlatforms(const std::optional<std::string>& xcode) const;
    void installPlatform(const std::string& name, const std::optional<std::string>& xcode, const EventSink& sink) const;
    void removePlatform(const std::string& runtimeID) const;
    // Runs a command inside one installed version: none on success, else the failure text.
    std::optional<std::string> exec(const std::string& tool, const std::string& version,
                                    const std::vector<std::string>& command) const;

    // The failure text of a finished exec run.
    static std::string execFailure(const std::vector<std::string>& command, const Collected& run);

private:
    std::filesystem::path executable_;
    platform::UserPaths paths_;
};

} // namespace quillfen::runtimesclient
