/*
 * Runs the installer as a child process and turns its exit status and output into records, events
 * or errors. An operation builds a list of words, command makes the full command line from it,
 * optionsFor adds input, folder and environment, and runChild waits for the child to end. capture
 * serves operations that need one whole answer and stream those that report events on the way;
 * both throw RuntimesError for a status other than 0. exec bypasses capture and returns a failure
 * as text instead of throwing.
 */
#include "QuillfenRuntimes/RuntimesHelper.hpp"

#include <csignal>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "QuillfenShellScripts/Disclaim.hpp"
#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenShellScripts/RuntimesBinary.hpp"
#include "platform/Bundle.hpp"
#include "platform/Strings.hpp"
#include "platform/Subprocess.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimesclient {

namespace {

// Precedes the exception's own text when building or running the command throws; a child that ran
// and ended with a failing status gets its message from its output instead.
constexpr std::string_view cannotRun = "Quillfen couldn't run one of its parts: ";

// A child that exits without reading its input would make our write raise SIGPIPE, whose
// default action ends the app. The signal is blocked on this thread for the run and a
// pending one taken away afterwards; nothing is set to ignored (signalfd users need it).
class SigpipeBlocked {
public:
    // The old mask is kept for the destructor. A signal mask belongs to one thread, so the object
    // must be destroyed on the thread that created it.
    SigpipeBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        sigemptyset(&pending);
        // A pending signal is taken away only if SIGPIPE was not blocked before. If the caller had
        // it blocked already, the pending one may be the caller's and is left alone.
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && !sigismember(&previous_, SIGPIPE)) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            timespec zero{};
            // The zero timeout makes this return at once. It has to come before the old mask is
            // restored, since unblocking a signal that is still pending would deliver it.
            sigtimedwait(&set, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // A copy would restore the same saved mask a second time, possibly undoing a later change to
    // it.
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t previous_;
};

platform::SubprocessOptions optionsFor(std::pair<std::filesystem::path, std::vector<std::string>> program,
                                       const std::optional<std::string>& input,
                                       const std::optional<std::filesystem::path>& directory,
                                       const std::optional<platform::Environment>& environment,
                                       const platform::UserPaths& paths) {
    platform::SubprocessOptions options;
    // The program's path comes first, as argv expects, and its arguments follow in order.
    options.argv.push_back(program.first.string());
    for (auto& argument : program.second) {
        options.argv.push_back(std::move(argument));
    }
    if (environment) {
        options.environment = platform::environmentEntries(*environment);
    }
    // Without a folder the child starts in the user's home, so its result does not depend on the
    // app's own working directory.
    options.workingDirectory = directory ? *directory : paths.home();
    options.input = input;
    // Answers are held whole, without a limit.
    options.stdoutLimit = std::numeric_limits<size_t>::max();
    options.stderrLimit = std::numeric_limits<size_t>::max();
    return options;
}

RuntimesHelper::Collected finished(platform::SubprocessResult result) {
    // A run without an exit code becomes -1, so the callers' test against 0 counts it as a
    // failure.
    return RuntimesHelper::Collected{.status = result.exitCode ? *result.exitCode : -1,
                                     .stdoutData = std::move(result.stdoutData),
                                     .stderrData = std::move(result.stderrData)};
}

// The signal stays blocked until the result is built or the exception has been translated. A
// failing exit status is no exception here: it comes back in the result, and the caller decides
// what it means.
RuntimesHelper::Collected runChild(const platform::SubprocessOptions& options) {
    SigpipeBlocked blocked;
    try {
        return finished(platform::Subprocess::run(options));
    } catch (const std::exception& e) {
        throw RuntimesError(std::string(cannotRun) + e.what());
    }
}

} // namespace

RuntimesHelper::RuntimesHelper(std::filesystem::path executable, platform::UserPaths paths)
    : executable_(std::move(executable)), paths_(std::move(paths)) {}

// None means that the app's own path could not be resolved or that locate threw; the cause is
// dropped, so callers can only treat the helper as absent.
std::optional<RuntimesHelper> RuntimesHelper::find(const platform::UserPaths& paths) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::canonical(platform::Bundle::currentExecutable(), error);
    if (error) {
        return std::nullopt;
    }
    try {
        return RuntimesHelper(shell::RuntimesBinary::locate(self, paths), paths);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::pair<std::filesystem::path, std::vector<std::string>>
RuntimesHelper::command(const std::vector<std::string>& arguments) const {
    // The flag goes before the subcommand: {"list"} becomes --json list. The decoders and the
    // event reader depend on the JSON output it asks for.
    std::vector<std::string> all{"--json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    try {
        return shell::Disclaim::command(executable_, all, paths_);
    } catch (const std::exception& e) {
        throw RuntimesError(std::string(cannotRun) + e.what());
    }
}

RuntimesHelper::Collected RuntimesHelper::collect(const std::vector<std::string>& arguments,
                                                  const std::optional<std::string>& input,
                                                  const std::optional<std::filesystem::path>& directory,
                                                  const std::optional<platform::Environment>& environment) const {
    return runChild(optionsFor(command(arguments), input, directory, environment, paths_));
}

// Both outputs go into the error, because the reason may be an error event on standard output or
// plain text on standard error.
std::string RuntimesHelper::capture(const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                                    const std::optional<std::filesystem::path>& directory,
                                    const std::optional<platform::Environment>& environment) const {
    Collected run = collect(arguments, input, directory, environment);
    if (run.status != 0) {
        throw RuntimesError::fromOutputs(run.stdoutData, run.stderrData);
    }
    // A member of a local variable is not moved on return by itself; without the move the whole
    // answer would be copied.
    return std::move(run.stdoutData);
}

void RuntimesHelper::stream(const std::vector<std::string>& arguments, const EventSink& sink) const {
    auto options = optionsFor(command(arguments), std::nullopt, std::nullopt, std::nullopt, paths_);
    EventLineReader reader(sink);
    // The lambda holds the reader by reference, which works because runChild returns only after
    // the run and the reader lives to the end of this method.
    options.stdoutSink = [&reader](std::string_view piece) { reader.feed(piece); };
    Collected run = runChild(options);
    // This must come before heldError is read: the final line may be the error event and may lack
    // its line feed. If runChild throws, that last piece is not handled.
    reader.finish();
    if (run.status == 0) {
        return;
    }
    // A held error counts only after a failing status; a run that ends with 0 succeeds even if it
    // reported an error event on the way.
    if (const auto& held = reader.heldError()) {
        throw RuntimesError(held->message, held->code);
    }
    // No error event was held, so standard output has nothing to add and the message comes from
    // standard error.
    throw RuntimesError::fromOutputs({}, run.stderrData);
}

std::map<RuntimeTool, std::vector<InstalledRuntime>> RuntimesHelper::list() const {
    return decodeListAnswer(capture({"list"}));
}

// The answer is walked backwards and prereleases are dropped: 1.0, 1.1 (prerelease), 1.2 gives
// 1.2, 1.0. Entries can be moved out because the decoded list is local.
std::vector<RemoteRelease> RuntimesHelper::listRemote(RuntimeTool tool, bool refresh) const {
    std::vector<std::string> arguments{"list-remote", std::string(rawValue(tool))};
    if (refresh) {
        arguments.emplace_back("--refresh");
    }
    auto all = decodeReleasesAnswer(capture(arguments));
    std::vector<RemoteRelease> out;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!it->prerelease) {
            out.push_back(std::move(*it));
        }
    }
    return out;
}

// The folder is passed as an argument; the child itself still starts in the user's home.
std::vector<CurrentPin> RuntimesHelper::current(const std::filesystem::path& folder) const {
    return decodePinsAnswer(capture({"current", folder.string()}));
}

// The answer is ignored, as in the other commands without a result: returning normally means
// status 0, and a failure leaves as RuntimesError.
void RuntimesHelper::uninstall(RuntimeTool tool, const std::string& version) const {
    capture({"uninstall", std::string(rawValue(tool)), version});
}

void RuntimesHelper::use(RuntimeTool tool, const std::string& version) const {
    capture({"use", "-g", std::string(rawValue(tool)), version});
}

// Blocks until the child has ended, with events reaching the sink meanwhile. With a path, the
// words are for example install node 22.1.0 --from /some/path.
void RuntimesHelper::install(RuntimeTool tool, const std::string& version,
                             const std::optional<std::filesystem::path>& from, const EventSink& sink) const {
    std::vector<std::string> arguments{"install", std::string(rawValue(tool)), version};
    if (from) {
        arguments.emplace_back("--from");
        arguments.push_back(from->string());
    }
    stream(arguments, sink);
}

// More lenient than the record decoders: only text that is not JSON throws. A list, a missing
// "signedIn" or {"signedIn": "yes"} all read as not signed in.
bool RuntimesHelper::appleSessionStatus() const {
    std::string answer = capture({"xcode", "session", "status"});
    nlohmann::json value = nlohmann::json::parse(answer, nullptr, false);
    if (value.is_discarded()) {
        throw DecodingError("The installer's answer could not be read: it is not JSON");
    }
    if (!value.is_object()) {
        return false;
    }
    auto it = value.find("signedIn");
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

// The session goes through standard input, not the arguments, which process listings can show. The
// line feed ends the line and is added even if the text already has one.
void RuntimesHelper::saveAppleSession(const std::string& session) const {
    capture({"xcode", "session", "set"}, session + "\n");
}

void RuntimesHelper::clearAppleSession() const { capture({"xcode", "session", "clear"}); }

void RuntimesHelper::selectXcode(const std::string& version) const { capture({"xcode", "select", version}); }

void RuntimesHelper::xcodeFirstLaunch(const std::string& version) const { capture({"xcode", "first-launch", version}); }

// The Xcode is a bare last word here, whereas installPlatform passes it behind --xcode; without
// one the word is left out.
XcodePlatforms RuntimesHelper::xcodePlatforms(const std::optional<std::string>& xcode) const {
    std::vector<std::string> arguments{"xcode", "platforms"};
    if (xcode) {
        arguments.push_back(*xcode);
    }
    return decodePlatformsAnswer(capture(arguments));
}

void RuntimesHelper::installPlatform(const std::string& name, const std::optional<std::string>& xcode,
                                     const EventSink& sink) const {
    std::vector<std::string> arguments{"xcode", "platform", "install", name};
    if (xcode) {
        arguments.emplace_back("--xcode");
        arguments.push_back(*xcode);
    }
    stream(arguments, sink);
}

// The identifier is passed on unchecked; Runtime::isRemovable is the test that rules out an empty
// one.
void RuntimesHelper::removePlatform(const std::string& runtimeID) const {
    capture({"xcode", "platform", "remove", runtimeID});
}

// No value means success. Failures to build or start the command are caught as well, so a caller
// sees them as text just like a failing status. The child runs in the temporary directory, not in
// the user's home.
std::optional<std::string> RuntimesHelper::exec(const std::string& tool, const std::string& version,
                                                const std::vector<std::string>& commandWords) const {
    try {
        Collected run = collect(migration::GlobalPackages::execArguments(tool, version, commandWords), std::nullopt,
                                paths_.temporaryDirectory(),
                                migration::GlobalPackages::installEnvironment(platform::processEnvironment()));
        if (run.status == 0) {
            return std::nullopt;
        }
        return execFailure(commandWords, run);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Standard output is used only when standard error is completely empty. Standard error made of
// blanks alone still wins, leaves no lines and so leads to the sentence with the status.
std::string RuntimesHelper::execFailure(const std::vector<std::string>& commandWords, const Collected& run) {
    std::string text = platform::repairUtf8(run.stderrData.empty() ? run.stdoutData : run.stderrData);
    // These views point into text, which must stay alive and unchanged until the result is joined.
    std::vector<std::string_view> lines;
    for (std::string_view piece : platform::splitAtLineBreaks(text)) {
        std::string_view line = platform::trimBlanks(piece);
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        // For example, {"npm", "install"} ending with status 1 and no output gives "npm stopped
        // with status 1."
        std::string first = commandWords.empty() ? "The command" : commandWords.front();
        return first + " stopped with status " + std::to_string(run.status) + ".";
    }
    std::string out;
    // Keeps the last three lines: with five, i starts at 2. The size is compared first because it
    // is unsigned, and 2 - 3 would wrap to a huge index.
    for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i) {
        if (!out.empty()) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

} // namespace quillfen::runtimesclient
