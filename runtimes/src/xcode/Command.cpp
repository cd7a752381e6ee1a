/*
 * Carries out one parsed `xcode` subcommand. runCommand picks the handler by the variant's type:
 * selecting an Xcode and its first launch are done here, while platform and session work goes to
 * their own modules. Both local handlers resolve the request to an installed app with
 * findInstalled, then hand the part that needs root to adminStep as a script.
 */
#include "runtimes/src/xcode/Command.hpp"

#include <fmt/format.h>

#include "platform/Overloaded.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/xcode/Admin.hpp"
#include "runtimes/src/xcode/Session.hpp"
#include "runtimes/src/xcode/platforms/Platforms.hpp"

namespace quillfen::runtimes::xcode {

namespace {

void select(const std::string& request, const platform::UserPaths& paths, const fs::path& root, bool json) {
    auto [v, app] = findInstalled(root, request);
    // The result is dereferenced unchecked, which relies on findInstalled above throwing for a
    // request that cannot be normalized.
    std::string normalized = *pins::normalizeRequest("xcode", request);
    pins::setGlobal(paths, "xcode", normalized);
    {
        // The lock covers only the relinking and is released before adminStep, which may wait for
        // a password.
        auto lock = store::lockTool(root, "xcode");
        store::relink(root, "xcode", pins::globalPin(paths, "xcode"));
    }
    auto selected = selectedDeveloperDir();
    // The pin and the links are already updated here, so returning early skips nothing but the
    // administrator prompt.
    if (selected && samePath(*selected, app)) {
        out::info(json, fmt::format("Xcode {} is already the selected Xcode ({})", v, store::display(app)));
        return;
    }
    fs::path developer = app / "Contents" / "Developer";
    const std::string& tool = config().tools.path(platform::MacTool::xcode_select).native();
    // adminStep takes one text for /bin/sh, so the words are quoted; a space in the app's path
    // would otherwise split it into two arguments.
    adminStep(shellWords({tool, "-s", developer.native()}), json, paths.environment());
    out::info(json, fmt::format("Xcode {} is the default now (xcode-select -s {})", v, store::display(developer)));
}

void firstLaunch(const std::string& request, const platform::UserPaths& paths, const fs::path& root, bool json) {
    auto [v, app] = findInstalled(root, request);
    out::step(json, "xcode", v, "first-launch", "");
    out::info(json, fmt::format("Xcode {}: checking Apple's signature again as administrator, then the first launch "
                                "(a few minutes)",
                                v));
    adminStep(firstLaunchScript(app), json, paths.environment());
    out::info(json, fmt::format("Xcode {}: license accepted and first launch done", v));
}

} // namespace

void runCommand(const XcodeCommand& command, const platform::UserPaths& paths, const fs::path& root,
                 ProgressReporter& reporter) {
    // There is no catch-all lambda, so a command type added to the variant does not compile until
    // it has a handler here.
    std::visit(platform::Overloaded{
                   [&](const xcode_cmd::Select& c) { select(c.version, paths, root, reporter.json); },
                   [&](const xcode_cmd::FirstLaunch& c) { firstLaunch(c.version, paths, root, reporter.json); },
                   [&](const xcode_cmd::Platforms& c) { platforms::show(root, c.version, reporter); },
                   [&](const xcode_cmd::Platform& c) {
                       std::visit(platform::Overloaded{
                                      [&](const PlatformInstall& p) { platforms::install(root, p, reporter); },
                                      [&](const PlatformRemove& p) { platforms::remove(p.id, reporter); },
                                  },
                                  c.command);
                   },
                   [&](const xcode_cmd::Session& c) { runSession(c.command, paths, reporter); },
               },
               command);
}

} // namespace quillfen::runtimes::xcode
