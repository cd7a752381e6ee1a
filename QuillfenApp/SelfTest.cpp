/*
 * Checks an app bundle from the inside: its property lists, bundled resources, helper programs,
 * update settings and signatures. Each check gets the Contents folder and either returns, at times
 * with a short detail, or throws a Failure with the reason. checks() pairs names with closures
 * over these functions, and runChecks() calls them in order, turning each outcome into one printed
 * line and the sum into an exit status. A check stops at its first broken rule unless it gathers
 * names for one message, and a failed check doesn't keep the later ones from running. The checks
 * share no mutable state, just the constants and small property list readers at the top.
 */
#include "QuillfenApp/SelfTest.hpp"

#include <QImageReader>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"
#include "QuillfenCaret/TerminalTable.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenPrompt/ThemeCompiler.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "QuillfenShellScripts/ShellScript.hpp"
#include "platform/Bundle.hpp"
#include "platform/Strings.hpp"
#include "platform/Subprocess.hpp"
#include "privileged-protocol/CodeSignature.hpp"
#include "privileged-protocol/PrivilegedService.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"
#include "platform/PathChecks.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>
#include <variant>

#include <openssl/objects.h>
#include <openssl/x509.h>

namespace quillfen::app {

namespace fs = std::filesystem;

namespace {

using Failure = SelfTest::Failure;
using Detail = std::optional<std::string>;

// Compared with the bundle's own identifier and also used to derive the one expected of the input
// method, so a change here moves both expectations.
constexpr std::string_view appIdentifier = "dev.quillfen.Quillfen";
// Both key names serve checkInfo, which reads the values, and checkUpdater, which only puts them
// in its message.
constexpr std::string_view feedKey = "QuillfenUpdateFeed";
constexpr std::string_view publicKeyKey = "QuillfenUpdatePublicKey";

// An Info.plist dictionary: texts and Booleans as such; any other value is kept only as
// being there.
struct Other {
    bool operator==(const Other&) const = default;
};
using InfoValue = std::variant<std::string, bool, Other>;
using InfoDictionary = std::map<std::string, InfoValue>;

// None means the file could not be opened. An empty file opens and gives an empty text, which
// callers must treat as content that was read.
std::optional<std::string> readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The top-level dictionary of a property list; none when the file cannot be read or is
// not one.
std::optional<InfoDictionary> readInfo(const fs::path& path) {
    // A single forward pass over the XML that keeps one level of keys. It remembers the last key
    // element and gives the next value element to it.
    const auto text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    QXmlStreamReader xml(QByteArray::fromStdString(*text));
    InfoDictionary dictionary;
    bool inDictionary = false;
    std::optional<std::string> key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = xml.name();
        // Until the first dict element only the plist wrapper may come by; any other element means
        // the file is not a property list with a dictionary at its top.
        if (!inDictionary) {
            if (name == u"dict") {
                inDictionary = true;
            } else if (name != u"plist") {
                return std::nullopt;
            }
            continue;
        }
        if (name == u"key") {
            key = xml.readElementText().toStdString();
            continue;
        }
        InfoValue value = Other{};
        // Each branch reads up to the value's end tag. Skipping an array or nested dict as a whole
        // keeps its inner keys from being taken for top-level ones.
        if (name == u"string") {
            value = xml.readElementText().toStdString();
        } else if (name == u"true" || name == u"false") {
            // The name is a view into the reader, so it is compared before skipCurrentElement
            // moves the reader on.
            value = name == u"true";
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
        // A value with no key before it is dropped, and a repeated key keeps its last value.
        // Resetting the key stops a second value from being stored under it.
        if (key) {
            dictionary.insert_or_assign(*key, std::move(value));
            key.reset();
        }
    }
    // Malformed or truncated XML ends the loop as the normal end does, so the error has to be
    // asked for here; otherwise half a dictionary would pass for a whole one.
    if (xml.hasError() || !inDictionary) {
        return std::nullopt;
    }
    return dictionary;
}

// Null stands both for an absent key and for a value that isn't a text. The pointer leads into the
// dictionary, so it holds only while that lives and the entry is unchanged.
const std::string* textValue(const InfoDictionary& info, std::string_view key) {
    const auto found = info.find(std::string(key));
    return found == info.end() ? nullptr : std::get_if<std::string>(&found->second);
}

// Only a true element counts: a string that reads "true" is stored as text, so get_if<bool> gives
// null and the answer is false.
bool isTrue(const InfoDictionary& info, std::string_view key) {
    const auto found = info.find(std::string(key));
    const bool* value = found == info.end() ? nullptr : std::get_if<bool>(&found->second);
    return value && *value;
}

// For messages alone. A key that holds a Boolean or another kind of value also reads "missing"
// here.
std::string textOrMissing(const InfoDictionary& info, std::string_view key) {
    const auto* value = textValue(info, key);
    return value ? *value : "missing";
}

// Asking with an error code keeps a missing or unreadable folder from throwing a filesystem error,
// so it is reported with the reason given here.
fs::path resourcesOf(const fs::path& contents) {
    const fs::path resources = contents / "Resources";
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) {
        throw Failure("the bundle has no resources");
    }
    return resources;
}

// A module's resources are a folder of the bundle's resources here, not a bundle of
// their own: the message names the folder looked for.
shell::ResourceBundle moduleResources(const fs::path& contents, const std::string& folder) {
    const fs::path resources = contents / "Resources";
    std::error_code ec;
    // symlink_status looks at the entry itself and doesn't follow a link. The bundle returned is
    // rooted at Resources, not at the folder tested.
    if (!fs::is_directory(resources, ec) || !fs::exists(fs::symlink_status(resources / folder, ec))) {
        throw Failure(folder + " is not in the bundle");
    }
    return shell::ResourceBundle(resources);
}

Detail checkInfo(const fs::path& contents) {
    // An unreadable Info.plist becomes an empty dictionary, so it is reported by the first test
    // below as "CFBundleIdentifier is missing, not dev.quillfen.Quillfen".
    const auto info = readInfo(contents / "Info.plist").value_or(InfoDictionary{});
    const auto* identifier = textValue(info, "CFBundleIdentifier");
    if (!identifier || *identifier != appIdentifier) {
        throw Failure("CFBundleIdentifier is " + textOrMissing(info, "CFBundleIdentifier") + ", not " +
                      std::string(appIdentifier));
    }
    // The public key need only be non-empty here; whether it is usable as a key is left to
    // checkUpdater.
    for (const std::string_view key : {std::string_view("CFBundleShortVersionString"), std::string_view("CFBundleVersion"),
                                       publicKeyKey}) {
        const auto* value = textValue(info, key);
        if (!value || value->empty()) {
            throw Failure(std::string(key) + " is missing or empty");
        }
    }
    const auto* feed = textValue(info, feedKey);
    const QUrl url = feed ? QUrl(QString::fromStdString(*feed), QUrl::StrictMode) : QUrl();
    // The host must equal the web domain exactly, so a feed on a subdomain of it fails, as does
    // one over plain http. StrictMode makes a URL with malformed characters invalid instead of
    // having it repaired.
    if (!feed || !url.isValid() || url.scheme() != u"https" || url.host() != QString::fromUtf8(SelfTest::webDomain)) {
        throw Failure(std::string(feedKey) + " " + textOrMissing(info, feedKey) + " is not https on " +
                      SelfTest::webDomain);
    }
    // Both pointers can be dereferenced without a test because the loop above has thrown unless
    // these keys hold non-empty texts. Version 1.2 with build 34 gives "1.2 (34)".
    return *textValue(info, "CFBundleShortVersionString") + " (" + *textValue(info, "CFBundleVersion") + ")";
}

Detail checkSpecs(const fs::path& contents, const platform::UserPaths& paths) {
    const fs::path folder = resourcesOf(contents) / "specs";
    std::shared_ptr<completion::SpecStore> store;
    try {
        // Whatever the store throws is rethrown with the folder's path, which the store's own
        // message might not name.
        store = std::make_shared<completion::SpecStore>(folder);
    } catch (const std::exception& error) {
        throw Failure("no specs in " + folder.string() + ": " + error.what());
    }
    const completion::CompletionEngine engine(store, nullptr, 200, paths);
    // A real completion run through engine and store, with the cursor after "git ch" and no
    // working folder, so the result doesn't depend on where the program was started.
    const auto completion = engine.complete({.left = "git ch", .right = "", .workingFolder = [] {
                                                 return std::optional<std::string>();
                                             }});
    const bool offersCheckout =
        completion && std::any_of(completion->suggestions.begin(), completion->suggestions.end(),
                                  [](const completion::Suggestion& s) { return s.matchedName == "checkout"; });
    if (!offersCheckout) {
        throw Failure("`git ch` does not offer checkout");
    }
    // Every command name without a slash must resolve to a spec that offers something. Names are
    // gathered rather than thrown at once, so one run shows how far the trouble goes.
    std::vector<std::string> empty;
    for (const auto& name : store->commands()) {
        if (name.find('/') != std::string::npos) {
            continue;
        }
        const auto resolved = store->resolve(name);
        const auto spec = resolved ? store->spec(*resolved) : nullptr;
        if (!spec || !spec->offersCompletions()) {
            empty.push_back(name);
        }
    }
    if (!empty.empty()) {
        // Sorted before it is cut, so the names shown don't depend on the order of commands(). The
        // count is taken before the cut: with 14 empty specs the message says 14 and lists the
        // first 10; with 3 it lists all 3.
        std::sort(empty.begin(), empty.end());
        const auto count = empty.size();
        empty.resize(std::min<std::size_t>(count, 10));
        throw Failure(std::to_string(count) + " specs offer nothing: " + fmt::format("{}", fmt::join(empty, ", ")));
    }
    // Counts all commands, including the names with a slash that the loop above passed over.
    return std::to_string(store->commands().size()) + " commands";
}

Detail checkScripts(const fs::path& contents) {
    const auto resources = moduleResources(contents, "Scripts");
    for (const auto shell : shell::allShellScripts) {
        const std::string name = "quillfen." + std::string(shell::rawValue(shell));
        std::string text;
        try {
            // An exception from loading is rethrown with the script's name in front, since the
            // line printed otherwise names just the check.
            text = shell::scriptText(shell, resources);
        } catch (const std::exception& error) {
            throw Failure(name + ": " + error.what());
        }
        if (text.empty()) {
            throw Failure(name + " is empty");
        }
    }
    // A fixed text, not built from the loop, so it has to be changed by hand along with
    // allShellScripts.
    return "quillfen.zsh, quillfen.bash";
}

Detail checkThemes(const fs::path& contents) {
    const auto resources = moduleResources(contents, "Themes");
    const auto entries = prompt::ThemeStore::Library::builtInEntries(prompt::ThemeStore::kind(resources));
    // An empty list would pass the loop below without a single test, so it counts as a failure of
    // its own.
    if (entries.empty()) {
        throw Failure("no bundled themes");
    }
    for (const auto& entry : entries) {
        if (!entry.item) {
            throw Failure(entry.id + ": " + entry.problem.value_or("unreadable"));
        }
        // Reading a theme doesn't prove that it compiles, so each is compiled for zsh and bash at
        // every glyph level. The results are thrown away; only an exception matters, and its
        // message gets the theme's id and the level.
        for (const auto level : prompt::glyphlevel::allCases) {
            try {
                prompt::ThemeCompiler::zsh(*entry.item, level, prompt::Transient::off);
                prompt::ThemeCompiler::bash(*entry.item, level);
            } catch (const std::exception& error) {
                throw Failure(entry.id + " (" + std::string(prompt::glyphlevel::rawValue(level)) + "): " + error.what());
            }
        }
    }
    return std::to_string(entries.size()) + " themes";
}

Detail checkSchemes(const fs::path& contents) {
    const auto resources = moduleResources(contents, "Schemes");
    const auto entries = colors::ColorStore::Library::builtInEntries(colors::ColorStore::kind(resources));
    if (entries.empty()) {
        throw Failure("no bundled color schemes");
    }
    for (const auto& entry : entries) {
        // Listing the entries doesn't throw for a bad one: it comes back without an item and
        // perhaps with a problem to quote. Schemes are only read; unlike themes, nothing is
        // compiled from them.
        if (!entry.item) {
            throw Failure(entry.id + ": " + entry.problem.value_or("unreadable"));
        }
    }
    return std::to_string(entries.size()) + " schemes";
}

Detail checkLogos(const fs::path& contents) {
    const fs::path folder = resourcesOf(contents) / "TerminalLogos";
    std::error_code ec;
    // These texts must lie beside the images; only their presence is tested, not what they say.
    for (const char* name : {"SOURCES.md", "NOTICE.txt", "DUREZEV-APACHE-2.0.txt"}) {
        if (!fs::exists(folder / name, ec)) {
            throw Failure(std::string(name) + " is missing");
        }
    }
    std::vector<std::string> logos;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes first because size() - 4 would wrap round for a shorter name and
        // make compare throw. For "abc.png" the size is 7, so the comparison starts at 3 and finds
        // ".png".
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            logos.push_back(name);
        }
    }
    std::set<std::string> terminals;
    for (const auto& row : caret::TerminalTable::all()) {
        terminals.insert(row.id());
    }
    // The name without its last four characters must be the id of a table row, so "abc.png" needs
    // a row "abc". The reverse isn't asked: a terminal without a logo passes.
    for (const auto& name : logos) {
        if (!terminals.count(name.substr(0, name.size() - 4))) {
            throw Failure(name + " is not a terminal of the table");
        }
        QImageReader reader(QString::fromStdString((folder / name).string()));
        // The image is decoded, not just measured, so a file with the right name but no readable
        // picture in it fails too.
        const QImage image = reader.read();
        if (image.isNull() || image.width() != 128 || image.height() != 128) {
            throw Failure(name + " is not a 128 px image");
        }
    }
    return std::to_string(logos.size()) + " logos";
}

Detail checkExecutables(const fs::path& contents) {
    const fs::path folder = contents / "MacOS";
    // All missing programs are gathered before throwing, so one message names them all. A file
    // that is there but not executable counts as missing.
    std::vector<std::string> missing;
    for (const char* name : {"quillfen", "quillfen-runtimes", "quillfen-privileged"}) {
        if (!platform::isExecutableFile(folder / name)) {
            missing.push_back(name);
        }
    }
    if (!missing.empty()) {
        throw Failure("not in " + folder.string() + ": " + fmt::format("{}", fmt::join(missing, ", ")));
    }
    return std::nullopt;
}

// Starts the bundled program for real, which also shows failures that its presence and mode can't,
// such as a library it can't load.
Detail checkRuntimes(const fs::path& contents, std::chrono::milliseconds wait) {
    platform::SubprocessOptions options;
    options.argv = {(contents / "MacOS/quillfen-runtimes").string(), "--version"};
    options.deadline = wait;
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const std::system_error& error) {
        throw Failure("can't run it: " + error.code().message());
    }
    // Asked before the status, so that a run over its deadline is reported as such and not by
    // whatever status it ended with. The wait is cut to whole seconds: 10000 ms prints as 10.
    if (result.timedOut) {
        throw Failure("no answer in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                      " seconds");
    }
    // With no exit code the number of the signal that ended it stands in, and -1 when there is
    // neither. A program killed by signal 9 is thus reported as "exit status 9" and can't pass as
    // 0.
    const int status = result.exitCode ? *result.exitCode : result.termSignal.value_or(-1);
    if (status != 0) {
        throw Failure("exit status " + std::to_string(status));
    }
    // Invalid bytes count as the replacement character, as a decoded text would show them.
    return QString::fromUtf8(result.stdoutData.data(), static_cast<qsizetype>(result.stdoutData.size()))
        .trimmed()
        .toStdString();
}

// Our updater is built in: what must hold is that it can be made from this bundle, with a
// feed and a key of the right kind.
Detail checkUpdater(const fs::path& contents) {
    // ofBundle takes the bundle's folder, one above Contents. The path must not end in a slash, or
    // parent_path() would give Contents itself.
    if (!UpdateConfig::ofBundle(contents.parent_path())) {
        throw Failure(std::string(feedKey) + " and " + std::string(publicKeyKey) +
                      " do not name a feed and a 32-byte Ed25519 key");
    }
    return std::nullopt;
}

Detail checkPrivilegedUnit(const fs::path& contents) {
    const fs::path unit = contents / "Library/LaunchDaemons" / privileged::PrivilegedService::plistName();
    const auto text = readText(unit);
    if (!text) {
        throw Failure("no readable " + unit.string());
    }
    // The socket the daemon is started on is what ties the unit to the helper.
    std::optional<std::string> listen;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        constexpr std::string_view key = "ListenStream=";
        // rfind from position 0 tests just the start of the line, so an indented or commented-out
        // key isn't taken. Blanks round the value are trimmed: "ListenStream= x" gives "x".
        if (line.rfind(key, 0) == 0) {
            listen = std::string(platform::trimBlanks(std::string_view(line).substr(key.size())));
        }
    }
    const std::string expected(privileged::PrivilegedService::machServiceName);
    // An optional without a value is unequal to any string, so a unit with no such line fails here
    // and is reported as "missing".
    if (listen != expected) {
        throw Failure("ListenStream is " + listen.value_or("missing") + ", not " + expected);
    }
    return std::nullopt;
}

// A program that carries our signature file must match it; one without is unsigned.
std::optional<std::string> signatureProblem(const fs::path& program) {
    std::error_code ec;
    // Having no signature is no problem for this function. A caller that needs one has to look for
    // the file itself, as checkSignature does for the app.
    if (!fs::exists(privileged::CodeSignature::signaturePath(program), ec)) {
        return std::nullopt;
    }
    if (!privileged::CodeSignature::verify(program)) {
        return program.filename().string() + " does not match its signature";
    }
    return std::nullopt;
}

Detail checkInputMethod(const fs::path& contents) {
    const fs::path app = contents / "Library/Input Methods/QuillfenInput.app";
    const auto info = readInfo(app / "Contents/Info.plist");
    if (!info) {
        throw Failure("no readable " + app.string() + "/Contents/Info.plist");
    }
    // The expected identifier is derived from the app's, and both the bundle identifier and the
    // input source ID below must equal it.
    const std::string expected = input::InputMethodIdentity::forApp(std::string(appIdentifier)).sourceID;
    const auto* identifier = textValue(*info, "CFBundleIdentifier");
    if (!identifier || *identifier != expected) {
        throw Failure("CFBundleIdentifier is " + textOrMissing(*info, "CFBundleIdentifier") + ", not " + expected);
    }
    const auto* source = textValue(*info, "TISInputSourceID");
    if (!source || *source != expected) {
        throw Failure("TISInputSourceID is not " + expected);
    }
    const auto* type = textValue(*info, "InputMethodType");
    if (!type || *type != "palette") {
        throw Failure("InputMethodType is not palette");
    }
    if (!isTrue(*info, "ComponentInvisibleInSystemUI")) {
        throw Failure("ComponentInvisibleInSystemUI is not true");
    }
    if (!isTrue(*info, "LSBackgroundOnly")) {
        throw Failure("LSBackgroundOnly is not true");
    }
    const fs::path program = app / "Contents/MacOS/quillfen-input";
    if (!platform::isExecutableFile(program)) {
        throw Failure("no " + program.string());
    }
    // The program must be there and executable, but its signature is only tested if it has one.
    if (const auto problem = signatureProblem(program)) {
        throw Failure("signature: " + *problem);
    }
    return std::nullopt;
}

// The team of a certificate is its subject's organizational unit.
std::optional<std::string> teamOf(const std::string& certificateDer) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(certificateDer.data());
    // d2i_X509 moves the pointer it is given past what it read, hence the local copy of it. The
    // certificate returned is owned here and freed below; subject and entry belong to it and must
    // not be used after that.
    X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(certificateDer.size()));
    if (!certificate) {
        return std::nullopt;
    }
    std::optional<std::string> team;
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The search starts after index -1, that is at the first entry, so with several organizational
    // units the first one is the team. A negative result means there is none.
    const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, -1) : -1;
    if (at >= 0) {
        const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
        unsigned char* utf8 = nullptr;
        // The conversion allocates the buffer, which has to be released with OPENSSL_free. On an
        // error the length is negative and the buffer stays null, which OPENSSL_free accepts; an
        // empty unit also leaves the team unset.
        const int length = ASN1_STRING_to_UTF8(&utf8, data);
        if (length > 0) {
            team = std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
        }
        OPENSSL_free(utf8);
    }
    X509_free(certificate);
    return team;
}

// The app's signature and every signed program beside it must hold. A build without a
// signing identity carries none: the developer's own build, as an ad-hoc one is.
Detail checkSignature(const fs::path& contents) {
    const fs::path folder = contents / "MacOS";
    // The app's program goes first and must stay there, because the code below uses front() to
    // tell how the bundle is signed.
    std::vector<fs::path> programs{folder / "Quillfen"};
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The signature files themselves are not programs, and Quillfen is in the list already.
        // The comparison heeds case, so the command line program "quillfen" is still added.
        if (it->path().extension() != ".sig" && it->path().filename() != "Quillfen") {
            programs.push_back(it->path());
        }
    }
    // Sorting from the second element keeps the app in front and makes the first problem reported
    // the same whatever order the folder is listed in.
    std::sort(programs.begin() + 1, programs.end());
    for (const auto& program : programs) {
        if (const auto problem = signatureProblem(program)) {
            throw Failure(*problem);
        }
    }
    // Reached once no program contradicts its signature. An app without one passes as "ad-hoc";
    // with one, the detail names the team found in the signer's certificate.
    if (!fs::exists(privileged::CodeSignature::signaturePath(programs.front()), ec)) {
        return "ad-hoc";
    }
    const auto signer = privileged::CodeSignature::verify(programs.front());
    if (!signer) {
        return "kind unknown";
    }
    const auto team = teamOf(signer->certificateDer);
    return team ? "team " + *team : "no team";
}

} // namespace

// Builds the list without running anything. The closures hold copies of the paths and the wait, so
// the entries stay usable after the options are gone.
std::vector<SelfTest::Entry> SelfTest::checks(const Options& options) {
    const fs::path contents = options.contents;
    return {
        {"Info.plist", [contents] { return checkInfo(contents); }},
        {"specs and `git ch` completion", [contents, paths = options.paths] { return checkSpecs(contents, paths); }},
        {"shell scripts", [contents] { return checkScripts(contents); }},
        {"prompt themes", [contents] { return checkThemes(contents); }},
        {"color schemes", [contents] { return checkSchemes(contents); }},
        {"terminal logos", [contents] { return checkLogos(contents); }},
        {"executables", [contents] { return checkExecutables(contents); }},
        {"quillfen-runtimes --version", [contents, wait = options.runtimesWait] { return checkRuntimes(contents, wait); }},
        {"updater", [contents] { return checkUpdater(contents); }},
        {"privileged helper plist", [contents] { return checkPrivilegedUnit(contents); }},
        {"Zed input method", [contents] { return checkInputMethod(contents); }},
        {"code signature", [contents] { return checkSignature(contents); }},
    };
}

int SelfTest::runChecks(const std::vector<Entry>& entries, std::ostream& out) {
    int failures = 0;
    for (const auto& entry : entries) {
        try {
            // The check runs before anything is written, so one that throws leaves no half "ok"
            // line behind.
            const auto detail = entry.check();
            out << "ok   " << entry.name;
            if (detail) {
                out << " (" << *detail << ")";
            }
            // Failure is itself a std::exception, so its handler has to come first. The second one
            // takes what a check didn't translate, such as a filesystem error, and counts it as a
            // failure of that check alone.
            out << "\n";
        } catch (const Failure& failure) {
            ++failures;
            out << "FAIL " << entry.name << ": " << failure.reason << "\n";
        } catch (const std::exception& error) {
            ++failures;
            out << "FAIL " << entry.name << ": " << error.what() << "\n";
        }
        // Flushed after each line, so the finished checks can be seen even if a later one hangs or
        // crashes.
        out.flush();
    }
    if (failures == 0) {
        out << "selftest passed\n";
    } else {
        out << "selftest failed: " << failures << " of " << entries.size() << " checks\n";
    }
    out.flush();
    // The status is 0 or 1, not the number of failures: with 2 of 12 failed the text gives the
    // count and the status is 1. An empty list passes.
    return failures == 0 ? 0 : 1;
}

int SelfTest::run() {
    const fs::path executable = platform::Bundle::currentExecutable();
    const auto bundle = platform::Bundle::main();
    // Outside a bundle the folder above the program's stands in, and the checks say what
    // it lacks.
    const fs::path contents = bundle ? bundle->contents() : executable.parent_path().parent_path();
    // The wait for the runtimes program isn't given, so its default of ten seconds holds.
    return runChecks(checks({.contents = contents, .paths = platform::UserPaths::current()}), std::cout);
}

} // namespace quillfen::app
