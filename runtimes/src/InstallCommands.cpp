/*
 * Turns a requested tool version into a checked, unpacked and committed install; it also prints
 * the releases on offer and writes the release index. An install picks its release first, then
 * takes the tool's lock, clears old leftovers, downloads, verifies, unpacks into a staging folder,
 * probes the program there and hands the folder to the store. A step that fails throws, and a
 * guard object then removes the download and the staging folder. Xcode branches off early to its
 * own installer. Listing and index building fetch releases through the same kind of context and
 * install nothing.
 */
#include "runtimes/src/InstallCommands.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/Pins.hpp"
#include "runtimes/src/ReleaseIndex.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/xcode/Install.hpp"
#include "runtimes/src/StoreCommands.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/toml/ShownText.hpp"
#include "runtimes/src/Version.hpp"
#include "runtimes/src/archive/Unpack.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Registry.hpp"

namespace quillfen::runtimes::commands {

namespace {

constexpr uint64_t kUnpackFloor = 256ull * 1024 * 1024;
constexpr time_t kDayOld = 24 * 60 * 60;

// Removes what a failed install leaves, whatever happens.
struct Leftovers {
    // Each path is set as soon as its file or folder exists and reset once someone else has
    // removed it or taken it over, so the destructor acts just on what is still ours.
    std::optional<fs::path> download;
    std::optional<fs::path> staging;
    ~Leftovers() {
        if (download) {
            ::unlink(download->c_str());
        }
        // The destructor may run while another exception unwinds the stack, and one that escaped
        // from here would end the process. The failure that started the unwinding is the one to
        // report.
        if (staging) {
            try {
                store::removeTree(*staging);
            } catch (const Error&) {
            }
        }
    }
};

// A new file ".part-XXXXXX" in the folder, never an existing one.
fs::path createDownloadFile(const fs::path& folder) {
    while (true) {
        fs::path path = folder / (".part-" + store::randomSuffix());
        // O_EXCL makes the check for an existing name and the creation a single step, so two runs
        // cannot both get the same file. The file stays behind empty to hold the name, and the
        // caller works with its path.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // A name already taken leads to another random suffix; any other error would come back on
        // each try, so it ends the loop.
        if (errno != EEXIST) {
            throwIo(store::display(path), errno);
        }
    }
}

// Relies on mkdir failing with EEXIST for a name in use, so the folder returned is new. mkdir
// makes one level, so the tool's folder must exist before the call.
fs::path createStagingFolder(const fs::path& toolFolder) {
    while (true) {
        fs::path path = toolFolder / (".tmp-" + store::randomSuffix());
        if (::mkdir(path.c_str(), 0777) == 0) {
            return path;
        }
        if (errno != EEXIST) {
            throwIo(store::display(path), errno);
        }
    }
}

// The context keeps pointers to the client, the paths and the clock, so all three must outlive it.
FetchContext makeContext(const platform::UserPaths& paths, const platform::Clock& clock, HttpClient& client,
                         uint32_t target) {
    return FetchContext{
        .cacheDir = cacheDir(paths), .http = &client, .target = target, .paths = &paths, .clock = &clock};
}

} // namespace

// A 1 MiB download gives 100 MiB, which the floor raises to 256 MiB, while 10 MiB gives 1000 MiB.
// Above a hundredth of the largest 64-bit value the product would wrap round to a small cap, so it
// stays at the maximum instead.
uint64_t unpackCap(uint64_t downloaded) {
    uint64_t hundredfold = downloaded > std::numeric_limits<uint64_t>::max() / 100
                               ? std::numeric_limits<uint64_t>::max()
                               : downloaded * 100;
    return std::max(hundredfold, kUnpackFloor);
}

fs::path cacheDir(const platform::UserPaths& paths) {
    return store::xdgDir(paths, platform::XdgBase::cache) / "quillfen" / "runtimes";
}

void sweepOldDownloads(const fs::path& downloads, const platform::Clock& clock) {
    FolderHandle dir = openFolder(downloads.c_str());
    // A downloads folder that does not exist yet, as before a tool's first download, has nothing
    // to sweep, so failing to open it is no error.
    if (!dir) {
        return;
    }
    const auto now = static_cast<time_t>(store::unixNow(clock));
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(".part-")) {
            continue;
        }
        fs::path path = downloads / name;
        struct stat st {};
        // lstat looks at the entry itself, so a link is not a regular file here and stays. A file
        // exactly 86400 seconds old goes; one dated in the future gives a negative age and stays.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kDayOld) {
            ::unlink(path.c_str());
        }
    }
}

// Builds PATH from the program's own folder, then the runtime folders, then the system's, and runs
// the program from staging. Returning normally means that it succeeded; each other outcome throws.
void runProbe(const fs::path& staging, std::string_view program, const std::vector<std::string_view>& args,
               const std::vector<fs::path>& runtimePaths, const platform::UserPaths& paths) {
    fs::path programPath = staging / program;
    // For "bin/tool" this is the bin folder inside staging; for a bare "tool" it is staging
    // itself.
    fs::path programFolder = fs::path(program).has_parent_path() ? programPath.parent_path() : staging;
    std::vector<std::string> folders{programFolder.native()};
    for (const auto& extra : runtimePaths) {
        folders.push_back(extra.native());
    }
    std::string pathValue;
    for (const auto& folder : folders) {
        // PATH has no way to escape a colon, so such a folder would be read as two different ones.
        if (folder.find(':') != std::string::npos) {
            throw Error::message("a PATH folder holds a `:`");
        }
        pathValue += folder;
        pathValue += ':';
    }
    // The system folders come last, so a program of the same name in the staged or runtime folders
    // is found first.
    pathValue += "/usr/bin:/bin";
    auto home = paths.variable("HOME");
    if (!home) {
        throw Error::message("HOME is not set");
    }
    platform::SubprocessOptions options;
    options.argv.push_back(programPath.native());
    for (auto arg : args) {
        options.argv.emplace_back(arg);
    }
    options.environment = std::vector<std::string>{"PATH=" + pathValue, "HOME=" + *home};
    options.workingDirectory = staging;
    // Its output goes nowhere, so a helper it leaves running may still write there.
    platform::UniqueFd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nowhere.get() < 0) {
        throwIo("opening /dev/null", errno);
    }
    options.stdoutFd = nowhere.get();
    // The probe holds the tool's lock: neither a probe that hangs nor a helper it leaves
    // running with our pipes may keep it.
    options.deadline = config().probeTime;
    options.untilExit = true;
    platform::SubprocessResult result;
    // A program that cannot even be started arrives as a SystemError; it is turned into this
    // module's own I/O error, so callers have one error type to handle.
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throwIo("starting " + store::display(programPath), e.error());
    }
    if (result.succeeded()) {
        return;
    }
    std::string shown(program);
    for (auto arg : args) {
        shown += ' ';
        shown += arg;
    }
    if (args.empty()) {
        shown += ' ';
    }
    // A timeout is told apart first, because its message needs the time limit rather than what the
    // program wrote.
    if (result.timedOut) {
        throw Error::message(fmt::format("`{}` did not finish within {:g} seconds", shown,
                                         std::chrono::duration<double>(config().probeTime).count()));
    }
    // The program may write any bytes, so they are repaired to valid UTF-8 before they go into a
    // message.
    std::string stderrText = platform::repairUtf8(result.stderrData);
    throw Error::message(fmt::format("`{}` failed: {}", shown, platform::trimmedWhiteSpace(stderrText)));
}

void install(const command::Install& c, const platform::UserPaths& paths, const platform::Clock& clock,
             const fs::path& root, ProgressReporter& reporter) {
    auto [word, versionWord] = splitToolArgument(c.tool, c.version);
    const Provider& provider = providers::providerFor(word);
    const std::string tool(provider.name());
    // This branch comes before the check on --from, since the Xcode installer is the one that
    // takes that option.
    if (tool == "xcode") {
        auto client = HttpClient::create(paths);
        FetchContext context = makeContext(paths, clock, *client, config().installTarget);
        xcode::install(context, paths, root, std::string(versionWord), c.from, c.refresh, reporter);
        return;
    }
    if (c.from) {
        throw Error::message("--from is for Xcode only");
    }
    auto client = HttpClient::create(paths);
    FetchContext context = makeContext(paths, clock, *client, config().installTarget);
    auto request = pins::normalizeRequest(tool, versionWord);
    if (!request) {
        throw Error::message(fmt::format("{} is not a version", utf8::clip(versionWord)));
    }
    if (*request == "system") {
        throw Error::message("`system` is not something to install");
    }
    // Listing and picking happen before the lock is taken, so a slow listing or a request that
    // matches nothing does not hold up other work on the tool.
    std::vector<Release> releases = index::toolReleases(context, provider, c.refresh);
    const Release* picked = version::pickRelease(*request, releases);
    if (picked == nullptr) {
        throw Error::message(fmt::format(
            "no {} release matches {} for this computer (see `quillfen-runtimes list-remote {}`)", tool,
            utf8::clip(*request), tool));
    }
    const Release release = *picked;
    const std::string& version = release.version;

    // The sweeps and the check for an installed version must come after the lock: the folders then
    // belong to this run, and a version that another run finished before we got the lock is seen.
    ToolLock lock = store::lockTool(root, tool);
    store::sweepLeftovers(root, tool);
    const fs::path downloads = context.cacheDir / tool / "downloads";
    sweepOldDownloads(downloads, clock);
    auto installed = store::installedVersions(root, tool);
    if (std::find(installed.begin(), installed.end(), version) != installed.end()) {
        out::info(reporter.json, fmt::format("{} {} is already installed", tool, version));
        // The links are renewed even though nothing is installed, using the global pin as it
        // stands now.
        store::relink(root, tool, pins::globalPin(paths, tool));
        return;
    }

    Asset asset = provider.asset(context, release);
    // Declared after the lock, so it is destroyed before it: the cleanup of a failed install runs
    // while the lock object still exists.
    Leftovers leftovers;
    store::createFolders(downloads);
    leftovers.download = createDownloadFile(downloads);

    out::step(reporter.json, tool, version, "download", asset.url);
    DownloadedFile file = http::downloadToFile(
        *client, asset.url, *leftovers.download, asset.max_bytes,
        [&](uint64_t done, bool known, uint64_t total) {
            out::progress(reporter, tool, version, done, known ? std::optional<uint64_t>(total) : std::nullopt);
        });
    // Starts the count anew, so that a later download with the same reporter shows progress from
    // its first bytes. Otherwise it would stay quiet until it passed this one's last threshold.
    reporter.nextReportAt = 0;
    // The progress text rewrites one line and never ends it; without this newline the next message
    // would be written over it.
    if (!reporter.json && reporter.showProgress) {
        out::writeStderr("\n");
    }

    out::step(reporter.json, tool, version, "verify", "");
    // Verification works on the downloaded file and its SHA-256 and must pass before the archive
    // is opened. Its proofs are kept for the manifest and the closing message.
    std::vector<VerificationProof> proofs =
        errors::context(fmt::format("verifying {} {}", tool, version), [&] {
            return provider.verify(context, release, asset, *leftovers.download, file.sha256);
        });

    out::step(reporter.json, tool, version, "unpack", "");
    leftovers.staging = createStagingFolder(root / tool);
    errors::context(fmt::format("unpacking {}", asset.file_name), [&] {
        // The limit follows from the size actually downloaded, so a small archive cannot fill the
        // disk when it expands.
        archive::unpack(*leftovers.download, asset.format, *leftovers.staging, asset.stripLevels,
                        unpackCap(file.size));
    });
    ::unlink(leftovers.download->c_str());
    leftovers.download.reset();

    // Runs before the signature check and the probe, so both see the folder in the state in which
    // it will be committed.
    provider.finishInstall(*leftovers.staging, release);
    auto more = errors::context(fmt::format("verifying the unpacked {} {}", tool, version),
                                [&] { return provider.checkSignatures(*leftovers.staging, release); });
    proofs.insert(proofs.end(), more.begin(), more.end());

    const ToolProbe& probe = provider.info().probe;
    auto runtimePaths = provider.runtimePaths(root, paths);
    // The unpacked program is run here for the first time, after the archive and its signatures
    // have been checked. If it does not run, the version is not committed.
    errors::context(fmt::format("{} {} does not run", tool, version),
                    [&] { runProbe(*leftovers.staging, probe.program, probe.args, runtimePaths, paths); });

    store::Manifest manifest{.tool = tool,
                             .version = version,
                             .aliases = release.aliases,
                             .url = asset.url,
                             .sha256 = file.sha256,
                             .verified = proofs,
                             .installedAt = store::unixNow(clock)};
    // Copied out first, since the reset destroys the path held in the guard.
    fs::path staging = *leftovers.staging;
    leftovers.staging.reset(); // commitInstall removes it itself on failure
    fs::path folder = store::commitInstall(root, tool, staging, manifest);
    // Comes after the commit, so that the new version is in the store when the links are renewed.
    store::relink(root, tool, pins::globalPin(paths, tool));
    out::installed(reporter.json, tool, version, store::display(folder), proofs);
}

void listRemote(const command::ListRemote& c, const platform::UserPaths& paths, const platform::Clock& clock,
                 ProgressReporter& reporter) {
    const Provider& provider = providers::providerFor(c.tool);
    auto client = HttpClient::create(paths);
    FetchContext context = makeContext(paths, clock, *client, config().installTarget);
    std::vector<Release> releases = index::toolReleases(context, provider, c.refresh);
    std::vector<Release> kept;
    for (auto& release : releases) {
        if (c.all || !release.prerelease) {
            kept.push_back(std::move(release));
        }
    }
    if (reporter.json) {
        out::writeStdout(Release::listToJson(kept) + "\n");
        return;
    }
    std::string text;
    for (const auto& release : kept) {
        // A release with two aliases is shown as "1.2.0  (a, b)", one without aliases as "1.2.0"
        // alone.
        std::string line = release.version;
        if (!release.aliases.empty()) {
            line += "  (";
            for (size_t i = 0; i < release.aliases.size(); ++i) {
                line += i > 0 ? ", " : "";
                line += release.aliases[i];
            }
            line += ')';
        }
        // The newline is added after escaping; added before, it would be printed as a backslash
        // and an n.
        text += out::escapeControlChars(line) + "\n";
    }
    out::writeStdout(text);
}

void buildIndex(const fs::path& dir, std::span<const IndexTool> tools, const fs::path& cacheDir,
                 const platform::UserPaths& paths, const platform::Clock& clock) {
    // The position in this array is also the target number given to the context, so the order must
    // match the numbering that providers use.
    constexpr std::string_view kTargets[] = {"aarch64-apple-darwin", "x86_64-apple-darwin"};
    index::Manifest manifest{.schema = 1, .generatedAt = store::unixNow(clock), .tools = {}};
    std::vector<std::string> failed;
    for (const auto& tool : tools) {
        if (tool.info == nullptr || !tool.info->fromIndex) {
            continue;
        }
        const std::string name(tool.provider->name());
        std::map<std::string, std::vector<Release>> targets;
        for (uint32_t target = 0; target < 2; ++target) {
            auto client = HttpClient::create(paths);
            FetchContext context{.cacheDir = cacheDir, .http = client.get(), .target = target, .clock = &clock};
            try {
                // The right side is evaluated before the map entry is made, so a listing that
                // throws leaves no empty entry. The test for empty targets below depends on that.
                targets[std::string(kTargets[target])] = index::tidyListing(name, tool.provider->releases(context));
            } catch (const Error& error) {
                out::writeStderr(fmt::format("{} for {}: {}\n", name, kTargets[target], out::errorText(error)));
            }
        }
        // One listed target is enough to keep the tool; it counts as failed when both targets
        // failed.
        if (targets.empty()) {
            failed.push_back(name);
        } else {
            manifest.tools[name] = std::move(targets);
        }
    }
    // Checked before writing, so a run in which nothing could be listed leaves an existing
    // releases.json as it was.
    if (manifest.tools.empty()) {
        throw Error::message("no tool could be listed");
    }
    std::string text;
    index::Manifest::serialize(manifest, text);
    store::writeAtomically(dir / "releases.json", text);
    // The file is already written at this point. The error still tells the caller which tools it
    // lacks.
    if (!failed.empty()) {
        std::string names;
        for (const auto& name : failed) {
            names += names.empty() ? "" : ", ";
            names += name;
        }
        throw Error::message(fmt::format("wrote releases.json without {}: no listing worked", names));
    }
}

void indexBuild(const index_cmd::Build& c, const platform::UserPaths& paths, const platform::Clock& clock) {
    std::vector<IndexTool> tools;
    for (const auto& info : catalogue::toolTable()) {
        // Holds the addresses of the table's row and of the provider, so both must live until
        // buildIndex returns.
        tools.push_back(IndexTool{&info, &providers::providerFor(info.name)});
    }
    buildIndex(fs::path(c.dir), tools, cacheDir(paths), paths, clock);
}

} // namespace quillfen::runtimes::commands
