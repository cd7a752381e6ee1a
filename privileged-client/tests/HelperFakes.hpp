#pragma once
#include <filesystem>
#include <string>

#include "privileged-client/PrivilegedHelper.hpp"
#include "privileged-protocol/PrivilegedService.hpp"
#include "privileged-protocol/tests/SigningFixture.hpp"
#include "testing/TempHome.hpp"

// A bundle with the daemon signed by a throwaway identity and the units we ship, a fake
// pkexec that runs its command without asking (or fails as a dismissed dialog does; or
// first runs a hook, which can change the bundle after the app has checked it; or, while
// the fifo `gate` exists, waits for a line on it as a password dialog waits for a person),
// and a fake systemctl that keeps the socket unit's state in a file and logs what it was
// asked. Everything lives under root.
struct HelperFakes {
    explicit HelperFakes(const std::filesystem::path& root) : root(root) {
        namespace fs = std::filesystem;
        using quillfen::privileged::PrivilegedService;
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "Library/LaunchDaemons");
        quillfen::testing::writeFile(program, "daemon");
        ours.sign(program, std::string(PrivilegedService::helperIdentifier));
        requirement = PrivilegedService::requirementText(PrivilegedService::helperIdentifier,
                                                         *PrivilegedService::signingCertificate(program));
        quillfen::testing::writeFile(socketUnit, std::string(PrivilegedService::socketUnit()));
        quillfen::testing::writeFile(serviceUnit, std::string(PrivilegedService::serviceUnit()));
        script(pkexec, "echo pkexec >> " + log.native() + "\n[ -p " + gate.native() + " ] && read _ < " +
                           gate.native() + "\n[ -f " + dismissed.native() +
                           " ] && { echo 'Error executing command as another user: Not authorized' >&2; exit 126; }\n"
                           "[ -f " + hook.native() + " ] && sh " + hook.native() + "\n"
                           "exec \"$@\"\n");
        script(systemctl, "echo \"systemctl $*\" >> " + log.native() + "\n"
                          "case $1 in\n"
                          "  is-enabled) if [ -f " + enabled.native() + " ]; then echo enabled; else echo disabled; exit 1; fi;;\n"
                          "  enable) touch " + enabled.native() + ";;\n"
                          "  disable) rm -f " + enabled.native() + ";;\n"
                          "esac\n");
    }

    void script(const std::filesystem::path& path, const std::string& body) {
        quillfen::testing::writeFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    quillfen::privileged::client::HelperSetup setup() const {
        using quillfen::platform::MacTool;
        using quillfen::platform::ToolPaths;
        return {.bundleContents = contents,
                .socket = root / "helper.sock",
                .systemctl = systemctl,
                .tools = ToolPaths::standard().with(MacTool::pkexec, pkexec),
                .installDir = root / "libexec/quillfen",
                .unitDir = root / "units"};
    }
    quillfen::privileged::client::PrivilegedHelper helper() const { return {requirement, setup()}; }

    std::string logText() const {
        return std::filesystem::exists(log) ? quillfen::testing::readFile(log) : "";
    }

    std::filesystem::path root;
    ThrowawayIdentity ours{root / "ours"};
    ThrowawayIdentity theirs{root / "theirs"};
    std::filesystem::path contents = root / "Quillfen.app/Contents";
    std::filesystem::path program = contents / "MacOS/quillfen-privileged";
    std::filesystem::path socketUnit = contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.socket";
    std::filesystem::path serviceUnit = contents / "Library/LaunchDaemons/dev.quillfen.Quillfen.privileged.service";
    std::filesystem::path hook = root / "hook";
    std::filesystem::path gate = root / "gate";
    // What the app asks of the helper: our certificate, taken before any test changes the bundle.
    std::string requirement;
    std::filesystem::path pkexec = root / "pkexec";
    std::filesystem::path systemctl = root / "systemctl";
    std::filesystem::path log = root / "log";
    std::filesystem::path enabled = root / "enabled";
    std::filesystem::path dismissed = root / "dismissed";
};
