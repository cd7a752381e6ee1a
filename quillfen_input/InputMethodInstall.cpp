/*
 * Installs and removes the IBus engine for the current user. Installing clears away the other
 * identity, writes a component file, starts the engine if the daemon does not know it yet, enables
 * it in the settings and then runs the program again to select it. Removal undoes this and deletes
 * the component file last. Ownership of that file is judged by its contents, and the effects on
 * IBus and processes go through System, so the order of steps stands apart from how each is done.
 */
#include "quillfen_input/InputMethodInstall.hpp"

#include "platform/AtomicFile.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/RegularFile.hpp"
#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"
#include "platform/PathChecks.hpp"

#include <csignal>
#include <fcntl.h>
#include <glib.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillfen::input::InputMethodInstall {

namespace {

// The first line after the XML declaration: how a component file is known to be ours.
constexpr std::string_view marker = "<!-- Quillfen's input method:";

// Enough for element text, which is the only place it is used; quotes are left as they are, so the
// result does not suit an attribute value.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// IBus splits the exec line as a shell would.
std::string shellQuoted(const std::string& text) {
    // Inside single quotes a shell takes everything literally except the quote itself, which is
    // written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A link is never ours: only the file we wrote counts.
std::optional<std::string> readSmall(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, not at its target.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    auto contents = platform::RegularFile::read(path, 64 * 1024);
    return contents ? std::optional(std::move(contents->data)) : std::nullopt;
}

bool isOurs(const InputMethodIdentity& identity, const fs::path& file) {
    // Both strings must match what componentText writes. Changing the marker or the form of the
    // name element there would make files from earlier installs count as foreign, and install
    // would then refuse to replace them.
    auto text = readSmall(file);
    return text && text->find(marker) != std::string::npos &&
           text->find("<name>" + identity.sourceID + "</name>") != std::string::npos;
}

// Writes our component file; something else at that place is left alone.
void placeComponent(const InputMethodIdentity& identity, const fs::path& program, const platform::UserPaths& paths) {
    const fs::path file = componentFile(identity, paths);
    const std::string text = componentText(identity, program);
    std::error_code ec;
    // A dangling link counts as existing here, since the link is not followed; isOurs then rejects
    // it and the install stops instead of writing over it.
    if (fs::exists(fs::symlink_status(file, ec))) {
        if (!isOurs(identity, file)) {
            throw Failure(file.string() + " is not Quillfen's input method file; move it away first");
        }
        // Compares the whole text, so a changed program path or version rewrites the file while an
        // identical install leaves it untouched.
        if (readSmall(file) == text) {
            return;
        }
    }
    fs::create_directories(file.parent_path());
    platform::writeFileAtomically(file, text, 0644);
}

// Runs in the engine's process before it starts: nothing its starter blocked or ignored
// carries over, so SIGTERM ends it. Only async-signal-safe calls here.
void startWithDefaultSignals(gpointer) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        ::sigaction(number, &fallback, nullptr); // SIGKILL, SIGSTOP and libc's own refuse
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Does not report a failed start; install notices it because the engine never registers.
void startDetached(const fs::path& program) {
    const std::string path = program.string();
    gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
    // Reaped by GLib's intermediate child: the engine outlives us.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    g_spawn_async(nullptr, argv, nullptr, flags, startWithDefaultSignals, nullptr, nullptr, nullptr);
}

// Gives -1 when the program cannot be run or ends without an exit code, so install treats these
// like any other failed attempt and tries again.
int runSelectOnce(const fs::path& program) {
    platform::SubprocessOptions options;
    options.argv = {program.string(), "--select"};
    options.deadline = std::chrono::seconds(30);
    try {
        auto result = platform::Subprocess::run(options);
        return result.exitCode.value_or(-1);
    } catch (const std::exception&) {
        return -1;
    }
}

// The engine owns its identifier on the session bus; the owner is signalled through a
// pidfd taken while it still owns the name, so no other process can get the signal.
void terminateEngine(const InputMethodIdentity& identity) {
    auto center = platform::NotificationCenter::shared();
    if (!center) {
        return;
    }
    auto owner = center->nameOwner(identity.sourceID);
    auto pid = owner ? center->connectionPid(*owner) : std::nullopt;
    // Skips this process as well, in case it holds the name itself.
    if (!pid || *pid <= 1 || *pid == ::getpid()) {
        return;
    }
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    if (fd < 0) {
        return;
    }
    // The process could have ended and its number been reused before the pidfd was opened. If the
    // name still has the same owner, the descriptor refers to that owner's process and stays tied
    // to it.
    if (center->nameOwner(identity.sourceID) == owner) {
        ::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
    }
    ::close(fd);
}

} // namespace

// Keeps only a pointer to sources, which must outlive the returned System.
System System::real(InputSources& sources) {
    return System{.sources = &sources,
                  .start = startDetached,
                  .runSelect = runSelectOnce,
                  .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                  .terminate = terminateEngine};
}

fs::path embedded(const fs::path& appContents) { return appContents / "Library/Input Methods/QuillfenInput.app"; }
fs::path program(const fs::path& appContents) { return embedded(appContents) / "Contents/MacOS/quillfen-input"; }

fs::path componentFolder(const platform::UserPaths& paths) { return paths.xdgData() / "ibus/component"; }

fs::path componentFile(const InputMethodIdentity& identity, const platform::UserPaths& paths) {
    return componentFolder(paths) / (identity.sourceID + ".xml");
}

// The path is quoted for the shell first and escaped for XML second, the reverse of how it is
// read: the XML parser undoes the escaping, then the exec line is split. A folder named R&D Tools
// therefore survives both its ampersand and its space.
std::string componentText(const InputMethodIdentity& identity, const fs::path& program) {
    const std::string name = escaped(identity.sourceID);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + std::string(marker) +
           " tells Quillfen where the text caret is; passes every key through -->\n"
           "<component>\n"
           "\t<name>" + name + "</name>\n"
           "\t<description>Quillfen caret reporter</description>\n"
           "\t<exec>" + escaped(shellQuoted(program.string())) + " --ibus</exec>\n"
           "\t<version>" QUILLFEN_VERSION "</version>\n"
           "\t<author>Quillfen</author>\n"
           "\t<license>Proprietary</license>\n"
           "\t<homepage></homepage>\n"
           "\t<textdomain></textdomain>\n"
           "\t<engines>\n"
           "\t\t<engine>\n"
           "\t\t\t<name>" + name + "</name>\n"
           "\t\t\t<language>other</language>\n"
           "\t\t\t<license>Proprietary</license>\n"
           "\t\t\t<author>Quillfen</author>\n"
           "\t\t\t<icon></icon>\n"
           "\t\t\t<layout>default</layout>\n"
           "\t\t\t<longname>Quillfen</longname>\n"
           "\t\t\t<description>Tells Quillfen where the text caret is; never changes typing</description>\n"
           "\t\t\t<rank>0</rank>\n"
           "\t\t</engine>\n"
           "\t</engines>\n"
           "</component>\n";
}

// Checks for the program before changing anything. A later failure throws and leaves the earlier
// steps in place; running it again is fine, as a matching component file and an already registered
// engine are passed over.
void install(const InputMethodIdentity& identity, const fs::path& appContents, const platform::UserPaths& paths,
             const System& system) {
    const fs::path engine = program(appContents);
    if (!platform::isExecutableFile(engine)) {
        throw Failure("this build of Quillfen has no input method");
    }
    for (const auto& other : InputMethodIdentity::all()) {
        if (other != identity) {
            // Without force, so the other identity is touched only if its component file is ours.
            removeOne(other, paths, false, system);
        }
    }
    placeComponent(identity, engine, paths);

    // A running daemon reads component files only when it starts: the engine registers
    // itself with it.
    InputSources& sources = *system.sources;
    if (!sources.installed(identity.sourceID)) {
        system.start(engine);
        // Starting the engine and its registration take seconds on a busy machine.
        for (int i = 0; i < 200 && !sources.installed(identity.sourceID); ++i) {
            // Up to 200 pauses of 50 ms, about 10 seconds plus the time the checks take. The loop
            // asks before it sleeps, so a quick engine costs no pause.
            system.sleep(std::chrono::milliseconds(50));
        }
        if (!sources.installed(identity.sourceID)) {
            throw Failure("IBus did not accept the input method");
        }
    }
    sources.enable(identity.sourceID);

    // Ten attempts with nine one-second pauses between them; the last failure goes straight to the
    // error.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (system.runSelect(engine) == 0) {
            return;
        }
        if (attempt < 10) {
            system.sleep(std::chrono::seconds(1));
        }
    }
    throw Failure("IBus did not turn the input method on; try again in a moment");
}

bool isLinked(const platform::UserPaths& paths) {
    for (const auto& identity : InputMethodIdentity::all()) {
        if (isOurs(identity, componentFile(identity, paths))) {
            return true;
        }
    }
    return false;
}

// Returns whether there was anything to take away. With force it also cleans up IBus when the
// component file is missing or foreign, but a foreign file is still not deleted.
bool removeOne(const InputMethodIdentity& identity, const platform::UserPaths& paths, bool force,
               const System& system) {
    const fs::path file = componentFile(identity, paths);
    const bool linked = isOurs(identity, file);
    if (!linked && !force) {
        return false;
    }
    InputSources& sources = *system.sources;
    // Both are read before anything changes, because the result reports the state found, not the
    // state left behind.
    const bool installed = sources.installed(identity.sourceID);
    const bool enabled = sources.enabled(identity.sourceID);
    // The desktop is moved to another engine while this one is still running, before it is
    // terminated.
    if (installed) {
        sources.deselect(identity.sourceID);
    }
    sources.disable(identity.sourceID);
    system.terminate(identity);
    // Deleted last, so that a removal cut short by an earlier exception still finds the file as
    // ours next time. A file that has already vanished counts as removed.
    if (linked && ::unlink(file.c_str()) != 0 && errno != ENOENT) {
        throw fs::filesystem_error("remove", file, std::error_code(errno, std::generic_category()));
    }
    return installed || enabled || linked;
}

bool remove(const platform::UserPaths& paths, bool force, const System& system) {
    bool done = false;
    for (const auto& identity : InputMethodIdentity::all()) {
        // The call stands before the || so that it runs for each identity, even after one has
        // already reported true.
        done = removeOne(identity, paths, force, system) || done;
    }
    return done;
}

bool remove(const platform::UserPaths& paths, bool force) {
    // Reaches IBus and its settings only when there is something to take away.
    if (!force && !isLinked(paths)) {
        return false;
    }
    // Must stay alive through the call below, since System only points to it.
    auto sources = InputSources::ibus();
    return remove(paths, force, System::real(*sources));
}

} // namespace quillfen::input::InputMethodInstall
