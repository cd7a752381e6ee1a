#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ToolPaths.hpp"
#include "privileged-protocol/CodeSignature.hpp"
#include "privileged-protocol/PrivilegedService.hpp"

namespace quillfen::privileged::client {

enum class AdminHelperState { unavailable, off, needsApproval, on };

// A failed call or registration; what() is the text for people.
class HelperError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the runtimes model uses, so it can be built and tested without the system.
class XcodeAdmin {
public:
    virtual ~XcodeAdmin() = default;
    virtual AdminHelperState state() const = 0;
    virtual void registerHelper() = 0;
    virtual void unregister() = 0;
    virtual void openLoginItems() = 0;
    virtual void selectXcode(const std::string& app) = 0;
    virtual void firstLaunch(const std::string& app) = 0;
};

// Where the helper comes from and goes to, and the programs that put it there.
struct HelperSetup {
    // The bundle's Contents folder: MacOS/quillfen-privileged (with its signature) and
    // Library/LaunchDaemons/ with the two units.
    std::filesystem::path bundleContents;
    std::filesystem::path socket = std::string(PrivilegedService::machServiceName);
    std::filesystem::path systemctl = "/usr/bin/systemctl";
    // pkexec from here.
    platform::ToolPaths tools = platform::ToolPaths::standard();
    // Root-owned places: the service unit starts the daemon from installDir.
    std::filesystem::path installDir = "/usr/local/libexec/quillfen";
    std::filesystem::path unitDir = "/etc/systemd/system";
};

class PrivilegedHelper final : public XcodeAdmin {
public:
    PrivilegedHelper(std::string requirement, HelperSetup setup)
        : requirement_(std::move(requirement)), setup_(std::move(setup)) {}

    // The helper's requirement when the bundle carries its units and this app (`self`) is
    // signed.
    static std::optional<std::string> requirementIfInstalled(const std::filesystem::path& bundleContents,
                                                             const std::filesystem::path& self = "/proc/self/exe");
    // The client the settings window's model holds: built only when there is a
    // requirement; without one the model has no client.
    static std::unique_ptr<XcodeAdmin> ifInstalled(HelperSetup setup,
                                                   const std::filesystem::path& self = "/proc/self/exe");

    const std::string& requirement() const { return requirement_; }

    // on while the socket unit is enabled; never needsApproval here.
    AdminHelperState state() const override;
    // Installs root-owned copies of the daemon and its units and enables the socket,
    // after one administrator prompt (pkexec). The daemon must carry our signature and the
    // units the text we ship: checked here first, and again as root on the copies before
    // anything is enabled, since the bundle can change in between.
    void registerHelper() override;
    // Disables the socket and removes what registering installed.
    void unregister() override;
    // Nothing waits for a person's approval here.
    void openLoginItems() override {}
    void selectXcode(const std::string& app) override;
    void firstLaunch(const std::string& app) override;

private:
    void call(const std::string& requestLine) const;
    bool servedByInstalledHelper(pid_t pid, const CodeRequirement& requirement) const;
    void asAdministrator(const char* script, const std::vector<std::string>& extra = {}) const;

    std::string requirement_;
    HelperSetup setup_;
};

} // namespace quillfen::privileged::client
