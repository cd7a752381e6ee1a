/*
 * Both steps take the same route: checkApp() judges the caller's path and throws before anything
 * starts, then run() starts one program and waits for it. Selecting starts xcode-select directly,
 * while the first launch hands the path and the signing requirement to a shell script. A program
 * that does not end with exit code 0 becomes a Failure carrying the tail of its standard error.
 */
#include "privileged-protocol/XcodeAdminSteps.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::privileged {

namespace fs = std::filesystem;

namespace {

// What the runner keeps of a failing program's standard error.
constexpr off_t kTailBytes = 4096;

// Falls back to the unchanged text when ICU reports an error, so sameText() then compares plain
// bytes, which can only refuse more.
std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normal =
        normalizer->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

// Equal under canonical equivalence.
bool sameText(std::string_view a, std::string_view b) { return a == b || nfc(a) == nfc(b); }

XcodeAdminSteps::Failure notAnApp(const std::string& path, const std::string& folder) {
    return XcodeAdminSteps::Failure(fmt::format("{} is not an app in {}", path, folder));
}

XcodeAdminSteps::Failure notAnXcode(const std::string& path) {
    return XcodeAdminSteps::Failure(fmt::format("{} is not an Xcode (no Contents/Developer)", path));
}

// The last bytes of the file as text: a sequence cut at the window's start is one
// replacement character, other ill-formed bytes are replaced as usual.
std::string tailText(int fd) {
    // The child wrote through this same open file, so its offset is wherever the writing stopped.
    // Seeking to the end gives the size, and pread takes its own offset: of 5000 bytes, the 4096
    // from offset 904 on are read.
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return {};
    off_t start = size > kTailBytes ? size - kTailBytes : 0;
    std::string bytes(static_cast<size_t>(size - start), '\0');
    ssize_t n = ::pread(fd, bytes.data(), bytes.size(), start);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::string prefix;
    if (start > 0) {
        // A UTF-8 sequence has at most three continuation bytes (10xxxxxx). If the window cuts E2
        // 82 AC after its first byte, 82 and AC are dropped and one U+FFFD stands for them.
        size_t skip = 0;
        while (skip < bytes.size() && skip < 3 && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
        if (skip > 0) {
            bytes.erase(0, skip);
            prefix = "\xEF\xBF\xBD";
        }
    }
    return prefix + platform::repairUtf8(bytes);
}

} // namespace

// The device numbers are compared first so that mv is a rename and not a copy. The bundle then
// waits in a fresh private folder while codesign checks it, and xcodebuild runs only if that
// passes. The status is kept in s, because the bundle is moved back whether or not those steps
// worked. The -L test also catches a dangling link at the old path, and without the check mv would
// put the bundle inside a folder that had appeared there.
const std::string& XcodeAdminSteps::firstLaunchScript() {
    // xcodebuild's licence agreement argument is "-license accept".
    static const std::string script = std::string(
        "app=$1 requirement=$2\n"
        R"x([ "$(/usr/bin/stat -f %d "$app")" = "$(/usr/bin/stat -f %d /private/var/tmp)" ] || { echo "Xcode is not on the startup disk" >&2; exit 1; })x"
        "\n"
        "d=$(/usr/bin/mktemp -d /private/var/tmp/quillfen-xcode.XXXXXX) || exit 1\n"
        R"x(a="$d/Xcode.app")x"
        "\n"
        R"x(/bin/mv "$app" "$a" || { /bin/rmdir "$d"; exit 1; })x"
        "\n"
        R"x(/usr/bin/codesign --verify --deep --strict "-R=$requirement" "$a" \)x"
        "\n"
        R"x(  && /usr/bin/env DEVELOPER_DIR="$a/Contents/Developer" "$a/Contents/Developer/usr/bin/xcodebuild" -license accept \)x"
        "\n"
        R"x(  && /usr/bin/env DEVELOPER_DIR="$a/Contents/Developer" "$a/Contents/Developer/usr/bin/xcodebuild" -runFirstLaunch)x"
        "\n"
        "s=$?\n"
        R"x(if [ -e "$app" ] || [ -L "$app" ]; then echo "something took the place of Xcode; it is left at $a" >&2; exit 1; fi)x"
        "\n"
        R"x(/bin/mv "$a" "$app" && /bin/rmdir "$d" && exit $s)x"
        "\n"
        "exit 1");
    return script;
}

bool XcodeAdminSteps::hasControlCharacters(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = platform::nextCodePoint(text, i);
        if (!c) return true;
        // Format characters are printable to many tests yet change how a path reads: U+202E, for
        // one, reverses the text after it.
        int8_t type = u_charType(static_cast<UChar32>(*c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
    }
    return false;
}

// Goes from the text to the disk: characters, then path pieces, then links, then parent and name,
// and last the folders. With folder "/Applications", the path "/Applications/Xcode.app" splits
// into that parent and the name "Xcode.app".
fs::path XcodeAdminSteps::checkApp(const std::string& path, const std::string& folder) {
    if (hasControlCharacters(path)) throw Failure("refusing a path with control characters");
    if (!path.starts_with('/')) throw notAnApp(path, folder);
    for (size_t start = 1;;) {
        size_t end = path.find('/', start);
        std::string_view piece = std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
        // An empty piece comes from "//" or from a slash at the end, so "/Applications/Xcode.app/"
        // is refused too.
        if (piece.empty() || sameText(piece, ".") || sameText(piece, "..")) throw notAnApp(path, folder);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    char resolved[PATH_MAX];
    // realpath follows every link, so a result that differs from the path means some part of it
    // was a link. A path that does not exist fails here as well.
    if (::realpath(path.c_str(), resolved) == nullptr || !sameText(resolved, path)) throw notAnApp(path, folder);
    size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (!sameText(parent, folder)) throw notAnApp(path, folder);
    std::string name = path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The last dot counts, so "Xcode-15.4.app" passes; ".app" has no name before its dot, and
    // "Xcode.APP" differs in case.
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "app") throw notAnApp(path, folder);
    struct stat info {};
    // lstat does not follow a link, so the app itself has to be a real folder.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw notAnXcode(path);
    std::string developer = path + "/Contents/Developer";
    if (::stat(developer.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw notAnXcode(path);
    return fs::path(path);
}

void XcodeAdminSteps::select(const std::string& app, const platform::ToolPaths& tools,
                             const std::string& applications) {
    fs::path url = checkApp(app, applications);
    run(tools.path(platform::MacTool::xcode_select).native(), {"-s", (url / "Contents/Developer").native()});
}

void XcodeAdminSteps::firstLaunch(const std::string& app, const std::string& folder) {
    fs::path url = checkApp(app, folder);
    // The word after the script becomes $0, the path $1 and the requirement $2. Passed as
    // arguments, spaces or quotes in the path are never parsed as shell code.
    run("/bin/sh", {"-c", firstLaunchScript(), "quillfen-first-launch", url.native(), std::string(xcodeRequirement)});
}

void XcodeAdminSteps::run(const std::string& executable, const std::vector<std::string>& arguments) {
    platform::UniqueFd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    // The whole of standard error is read; only its tail is kept, so it goes to a file.
    platform::UniqueFd errors(::memfd_create("quillfen-step-stderr", MFD_CLOEXEC));
    if (devNull.get() < 0) platform::throwSystemError("open", "/dev/null");
    if (errors.get() < 0) platform::throwSystemError("memfd_create", "quillfen-step-stderr");
    platform::SubprocessOptions options;
    options.argv.push_back(executable);
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    // Replaces the inherited environment, so the caller's variables do not reach the program, and
    // LC_ALL=C keeps its messages from varying with the locale.
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LC_ALL=C"};
    options.stdoutFd = devNull.get();
    options.stderrFd = errors.get();
    platform::SubprocessResult result = platform::Subprocess::run(options);
    // Only used in the fallback text: a shell killed by signal 9 without a word gives "sh failed
    // (9)", the same as exit code 9 would.
    int status = result.exitCode ? *result.exitCode : result.termSignal.value_or(-1);
    if (result.exitCode && *result.exitCode == 0) return;
    std::string text(platform::trimmedWhiteSpace(tailText(errors.get())));
    if (text.empty()) text = fmt::format("{} failed ({})", fs::path(executable).filename().native(), status);
    throw Failure(std::move(text));
}

} // namespace quillfen::privileged
