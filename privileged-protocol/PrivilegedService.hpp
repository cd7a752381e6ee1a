#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The identifiers that tie the app, the daemon's systemd units and the daemon together,
// and the requirement each side sets on the other.
namespace quillfen::privileged {

struct PrivilegedService {
    // The app's identifier: the daemon serves only a process signed with it.
    static constexpr std::string_view appIdentifier = "dev.quillfen.Quillfen";
    // The name of the daemon's systemd units (the socket and its service).
    static constexpr std::string_view label = "dev.quillfen.Quillfen.privileged";
    // The unix socket the daemon is activated on and the app connects to.
    static constexpr std::string_view machServiceName = "/run/dev.quillfen.Quillfen.privileged.sock";
    // The daemon executable's signing identifier.
    static constexpr std::string_view helperIdentifier = "dev.quillfen.Quillfen.privileged";

    // The socket unit shipped in the bundle under "Contents/Library/LaunchDaemons/", which
    // stands in for the launchd property list; computed once.
    static const std::string& plistName();
    // The exact text of the socket unit and of the service unit the bundle ships.
    static std::string_view socketUnit();
    static std::string_view serviceUnit();

    // The leaf certificate (DER) of this process's own valid signature, or none when the
    // executable is unsigned or its signature does not hold.
    static std::optional<std::string> signingCertificate();
    // The same for another executable file.
    static std::optional<std::string> signingCertificate(const std::filesystem::path& executable);

    // `identifier "<id>" and certificate leaf = H"<SHA-1 of the certificate>"`, or none
    // when this process is not signed.
    static std::optional<std::string> codeRequirement(std::string_view identifier);
    // The requirement text for a given certificate (DER).
    static std::string requirementText(std::string_view identifier, std::string_view certificateDer);
};

} // namespace quillfen::privileged
