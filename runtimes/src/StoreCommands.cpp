/*
 * Implements the runtime commands that read or change the store of installed tool versions. A
 * command turns its tool word into the provider's own name, and uninstall, use and where also
 * split off a version word, "latest" when none is given. Store and pins functions then do the disk
 * work. Changes to a tool's folder run under that tool's lock, and the global pin is read after
 * the lock is taken, so the links match both the installs and the pin file. Looking up a version
 * takes no lock, and problems leave as thrown Error messages.
 */
#include "runtimes/src/StoreCommands.hpp"

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Launch.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/xcode/Uninstall.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/toml/ShownText.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/providers/Registry.hpp"

namespace quillfen::runtimes {

std::pair<std::string, std::string> splitToolArgument(const std::string& tool, const std::optional<std::string>& version) {
    if (version) {
        return {tool, *version};
    }
    // The first "@" divides the word: "java@21" gives {"java", "21"}, and "java@" gives {"java",
    // ""}, since substr at the very end yields an empty string rather than throwing. An empty
    // version is therefore not the same as "latest".
    size_t at = tool.find('@');
    if (at != std::string::npos) {
        return {tool.substr(0, at), tool.substr(at + 1)};
    }
    return {tool, "latest"};
}

namespace commands {

namespace {

std::vector<std::string> toolsWalked(const std::optional<std::string>& named) {
    std::vector<std::string> tools;
    if (named) {
        // Going through the provider turns the word typed into the name used for the store folder,
        // and an unknown tool fails here before any folder is looked at.
        tools.emplace_back(providers::providerFor(*named).name());
    } else {
        for (const auto& info : catalogue::toolTable()) {
            tools.emplace_back(info.name);
        }
    }
    return tools;
}

std::string normalizedOrFail(const std::string& tool, const std::string& request) {
    // Both use and where come through here, so a pin is looked up in the same form in which it was
    // written.
    auto v = pins::normalizeRequest(tool, request);
    if (!v) {
        throw Error::message(fmt::format("{} is not a version", utf8::clip(request)));
    }
    return *v;
}

bool installIsBroken(const fs::path& root, const std::string& tool, const std::string& version) {
    version::validateName(version);
    auto program = providers::providerFor(tool).info().probe.program;
    struct stat st {};
    // Only ENOENT counts as broken, because list removes what this reports: a program that cannot
    // be reached for another reason, such as EACCES, leaves the install alone. stat follows links,
    // so a program link whose target is gone is broken too.
    return ::stat((root / tool / version / program).c_str(), &st) != 0 && errno == ENOENT;
}

fs::path canonicalOr(const fs::path& path) {
    std::error_code ec;
    auto c = fs::canonical(path, ec);
    return ec ? path : c;
}

} // namespace

void uninstall(const command::Uninstall& c, const platform::UserPaths& paths, const platform::Clock& clock,
               const fs::path& root, ProgressReporter& reporter) {
    auto [word, request] = splitToolArgument(c.tool, c.version);
    std::string tool(providers::providerFor(word).name());
    // Xcode has its own removal, which gets the request as typed; the tool lock, the version
    // matching and the relink below do not apply to it.
    if (tool == "xcode") {
        xcode::uninstall(paths, clock, root, request, reporter);
        return;
    }
    // Without a tool folder nothing matches, and none is made just to say so.
    auto lock = store::lockExistingTool(root, tool);
    std::vector<std::string> matching;
    // Listed only under the lock: an install that makes the folder meanwhile is not ours to undo.
    for (const auto& v : lock ? store::installedVersions(root, tool) : std::vector<std::string>{}) {
        if (version::prefixMatches(request, v)) {
            matching.push_back(v);
        }
    }
    if (matching.empty()) {
        throw Error::message(fmt::format("no installed {} matches {}", tool, utf8::clip(request)));
    }
    // A request must single out one install. If "21" matched both 21.0.1 and 21.0.2, nothing would
    // be removed and the message would name both.
    if (matching.size() > 1) {
        throw Error::message(fmt::format("{} matches {} installed versions of {} ({}); name one", request,
                                         matching.size(), tool, fmt::join(matching, ", ")));
    }
    // Removal comes before relink, which works out the links from the versions still installed.
    // The lock lives until the function returns and so covers both steps.
    store::uninstall(root, tool, matching.front());
    store::relink(root, tool, pins::globalPin(paths, tool));
    out::info(reporter.json, fmt::format("removed {} {}", tool, matching.front()));
}

void list(const command::List& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter) {
    nlohmann::json all = nlohmann::json::object();
    std::string text;
    for (const auto& tool : toolsWalked(c.tool)) {
        auto versions = store::installedVersions(root, tool);
        bool repair = store::hasDanglingLink(root, tool);
        std::vector<std::string> kept;
        for (const auto& v : versions) {
            // Broken installs stay out of the answer even when the repair below cannot run.
            if (installIsBroken(root, tool, v)) {
                repair = true;
            } else {
                kept.push_back(v);
            }
        }
        auto globalPin = pins::globalPin(paths, tool);
        if (repair) {
            // One try without waiting, so list still answers while an install holds the lock; the
            // repair is then left to a later run. The versions are listed and tested again under
            // the lock, as the first look was taken without it and an install may have been
            // finished or replaced since.
            if (auto lock = store::tryLockTool(root, tool)) {
                for (const auto& v : store::installedVersions(root, tool)) {
                    if (installIsBroken(root, tool, v)) {
                        store::uninstall(root, tool, v);
                    }
                }
                // Read again under the lock: a `use -g` may have changed it since.
                store::relink(root, tool, pins::globalPin(paths, tool));
            }
        }
        std::optional<fs::path> defaultFolder;
        if (globalPin) {
            // Resolved after the repair, so a pin that is reached through a link sees the links as
            // they now stand.
            defaultFolder = store::resolveInstalled(root, tool, *globalPin);
        }
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& v : kept) {
            store::Manifest manifest;
            try {
                manifest = store::readManifest(root, tool, v);
            } catch (const Error&) {
                // An unreadable manifest does not hide the version: it is listed with empty
                // aliases and verified.
                manifest = {};
            }
            fs::path folder = root / tool / v;
            // The root itself may run through links, so the folder's canonical path is compared
            // rather than its spelling.
            bool isDefault = defaultFolder && *defaultFolder == canonicalOr(folder);
            if (reporter.json) {
                entries.push_back({{"aliases", manifest.aliases},
                                   {"default", isDefault},
                                   {"path", folder.native()},
                                   {"verified", manifest.verified},
                                   {"version", v}});
            } else {
                text += fmt::format("{} {}{}\n", tool, out::escapeControlChars(v), isDefault ? " (default)" : "");
            }
        }
        // Set even when entries is empty, so JSON readers find a key for each tool walked, such as
        // {"java": []}.
        all[tool] = std::move(entries);
    }
    if (reporter.json) {
        out::printJsonLine(all);
    } else if (text.empty()) {
        // An empty answer reads as a failure to a person; the output itself stays empty.
        out::info(false, c.tool ? fmt::format("no version of {} is installed", *c.tool)
                                : std::string("no version of any tool is installed"));
    } else {
        out::writeStdout(text);
    }
}

void use(const command::Use& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter) {
    auto [word, request] = splitToolArgument(c.tool, c.version);
    std::string tool(providers::providerFor(word).name());
    std::string v = normalizedOrFail(tool, request);
    fs::path written;
    if (c.global) {
        written = pins::setGlobal(paths, tool, v);
        if (auto lock = store::lockExistingTool(root, tool)) {
            // The pin as it stands under the lock, so two at once leave the link agreeing with the file.
            store::relink(root, tool, pins::globalPin(paths, tool));
        }
    } else {
        // A folder's pin needs neither lock nor relink, as the store links depend on the global
        // pin alone.
        written = currentFolder() / ".tool-versions";
        pins::writePin(written, tool, v);
    }
    // The pin is already written at this point; a missing install only adds a hint. "system" names
    // no store version, so it gets none.
    if (v != "system" && !store::resolveInstalled(root, tool, v)) {
        out::info(reporter.json,
                  fmt::format("{} {} is not installed: quillfen runtime install {} {}", tool, v, tool, v));
    }
    out::info(reporter.json, fmt::format("{} {} written to {}", tool, v, store::display(written)));
}

void where(const command::Where& c, const fs::path& root, ProgressReporter&) {
    auto [word, request] = splitToolArgument(c.tool, c.version);
    std::string tool(providers::providerFor(word).name());
    std::string v = normalizedOrFail(tool, request);
    auto folder = store::resolveInstalled(root, tool, v);
    if (!folder) {
        throw Error::message(fmt::format("{} {} is not installed", tool, v));
    }
    out::writeStdout(out::escapeControlChars(store::display(*folder)) + "\n");
}

void relink(const command::Relink& c, const platform::UserPaths& paths, const fs::path& root, ProgressReporter&) {
    for (const auto& tool : toolsWalked(c.tool)) {
        // A tool without a folder has nothing to relink; the store is never created here.
        if (auto lock = store::lockExistingTool(root, tool)) {
            // The lock ends with each pass, so at most one tool is locked at a time.
            store::relink(root, tool, pins::globalPin(paths, tool));
        }
    }
}

void paths(const platform::UserPaths& paths, const fs::path& root, ProgressReporter& reporter) {
    nlohmann::json doc = {
        {"cache", (store::xdgDir(paths, platform::XdgBase::cache) / "quillfen" / "runtimes").native()},
        {"global", pins::globalPinsPath(paths).native()},
        {"store", root.native()},
    };
    // Both modes print JSON; the flag only picks the compact form.
    out::writeStdout((reporter.json ? out::compact(doc) : out::pretty(doc)) + "\n");
}

} // namespace commands
} // namespace quillfen::runtimes
