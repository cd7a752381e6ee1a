/*
 * Finishes an unpacked CPython so that its build data fits the folder it will live in. It lifts a
 * nested install folder to the staging root, adds the bin/python link, then rewrites the
 * _sysconfigdata_ file; the lift has to come first because the library folder is looked up under
 * the root. The data file is read by a small parser for one dict of strings and integers, whose
 * functions share a string_view cursor and shorten it as they read. The values are edited in
 * memory and written back to the same file.
 */
#include "runtimes/src/providers/python/Sysconfig.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Json.hpp"
#include "platform/RegularFile.hpp"
#include "runtimes/src/Error.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/providers/Listings.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "platform/PathChecks.hpp"

namespace quillfen::runtimes::providers::python {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSpace = " \t\n\f\r";

// Empties the cursor if nothing but the set remains, so callers test for empty before they use
// front().
void skip(std::string_view& cursor, std::string_view set = kSpace) {
    size_t n = cursor.find_first_not_of(set);
    cursor.remove_prefix(n == std::string_view::npos ? cursor.size() : n);
}

Error unexpectedEnd() { return Error::message("unexpected end of file"); }

Error unexpectedCharacter(std::string_view cursor) {
    size_t length = platform::utf8SequenceLength(cursor, 0);
    // A length of 0 falls back to one byte, so the message still shows something for a malformed
    // sequence. The cursor must not be empty.
    return Error::message(fmt::format("unexpected character {}", platform::repairUtf8(cursor.substr(0, length ? length : 1))));
}

Error badEscape() { return Error::message("a string escape is malformed"); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// \xhh, \uhhhh or \Uhhhhhhhh: exactly count hexadecimal digits naming a code point.
void appendHexEscape(std::string& out, std::string_view& cursor, size_t count) {
    if (cursor.size() < count) throw unexpectedEnd();
    uint32_t cp = 0;
    for (size_t i = 0; i < count; ++i) {
        int d = hexDigit(cursor[i]);
        if (d < 0) throw badEscape();
        // Eight digits fill the 32 bits exactly, so cp can't overflow before the range test.
        cp = cp * 16 + static_cast<uint32_t>(d);
    }
    // UTF-8 cannot carry a lone surrogate.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw badEscape();
    // The cursor moves only once the whole escape has been accepted.
    cursor.remove_prefix(count);
    // The value is a code point, not a byte: \xe9 appends the two UTF-8 bytes C3 A9.
    platform::appendUtf8(out, cp);
}

// The cursor stands just after the backslash, which the caller has consumed.
void appendEscape(std::string& out, std::string_view& cursor) {
    if (cursor.empty()) throw unexpectedEnd();
    char c = cursor.front();
    cursor.remove_prefix(1);
    switch (c) {
    case '\n': return; // a continued line
    case '\\': out += '\\'; return;
    case '\'': out += '\''; return;
    case '"': out += '"'; return;
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'v': out += '\v'; return;
    case 'x': appendHexEscape(out, cursor, 2); return;
    case 'u': appendHexEscape(out, cursor, 4); return;
    case 'U': appendHexEscape(out, cursor, 8); return;
    case 'N': throw badEscape(); // names of characters are not decoded here
    default: break;
    }
    // Octal escapes take one to three digits and end early at any other character. \101 runs 1, 8,
    // 65 and gives "A"; \08 gives a NUL and leaves the 8 as ordinary text. The largest, \777, is
    // code point 511.
    if (c >= '0' && c <= '7') {
        uint32_t cp = static_cast<uint32_t>(c - '0');
        for (int i = 0; i < 2 && !cursor.empty() && cursor.front() >= '0' && cursor.front() <= '7'; ++i) {
            cp = cp * 8 + static_cast<uint32_t>(cursor.front() - '0');
            cursor.remove_prefix(1);
        }
        platform::appendUtf8(out, cp);
        return;
    }
    // Python keeps an unknown escape as it stands.
    out += '\\';
    out += c;
}

// One or more adjacent string literals, joined; stops before the "," or "}" after them.
std::string readStrings(std::string_view& cursor) {
    std::string value;
    for (;;) {
        // front() is a quote here: readValue has tested the first one, and the end of this loop
        // tests each further one. The literals 'a ' and 'b' side by side give "a b".
        char quote = cursor.front();
        cursor.remove_prefix(1);
        value += readStringLiteral(cursor, quote);
        skip(cursor);
        if (cursor.empty()) throw unexpectedEnd();
        char c = cursor.front();
        // The delimiter stays on the cursor, since parseBuildTimeVars uses it to go on or to
        // finish.
        if (c == ',' || c == '}') return value;
        if (c != '"' && c != '\'') throw unexpectedCharacter(cursor);
    }
}

// Accepts strings and decimal integers only. For 1.5 it returns 1 and leaves ".5", which
// parseBuildTimeVars then rejects as an unexpected character.
SysconfigValue readValue(std::string_view& cursor) {
    if (cursor.empty()) throw unexpectedEnd();
    char c = cursor.front();
    if (c == '"' || c == '\'') return readStrings(cursor);
    if (c == '-') {
        cursor.remove_prefix(1);
        // The digits are read as a positive number first, so the negation can't overflow; the
        // price is that the lowest int64_t value is refused.
        return -takeNumber(cursor);
    }
    if (c >= '0' && c <= '9') return takeNumber(cursor);
    throw unexpectedCharacter(cursor);
}

// Matches at the cursor exactly and skips no space; callers do that where space is allowed.
void expect(std::string_view& cursor, std::string_view word, std::string_view message) {
    if (!cursor.starts_with(word)) throw Error::message(std::string(message));
    cursor.remove_prefix(word.size());
}

void appendValue(std::string& out, const SysconfigValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        // Strings go out in JSON's double-quoted form, so whatever jsonString emits must also be
        // readable as a Python literal.
        out += platform::jsonString(*text);
    } else {
        out += std::to_string(std::get<int64_t>(value));
    }
}

// Follows symbolic links, so a link to a folder counts. Any failure of stat counts as no folder.
bool isFolder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes the result straight from a system call, because another call in between could change
// errno.
void check(int result) {
    if (result != 0) throw Error::io(errno);
}

fs::path libraryFolder(const fs::path& staging, std::string_view version) {
    size_t dot = version.find('.');
    if (dot == std::string_view::npos) throw Error::message(fmt::format("{} has no major.minor", version));
    std::string_view rest = version.substr(dot + 1);
    // Stops at the first non-digit, so both "3.14.0rc1" and "3.14rc1" give the minor 14 and the
    // name python3.14.
    std::string_view minor = rest.substr(0, rest.find_first_not_of("0123456789"));
    const std::string name = fmt::format("python{}.{}", version.substr(0, dot), minor);
    // Free-threaded builds use the same name with a "t" appended; the plain folder is preferred
    // when both exist.
    for (const fs::path& candidate : {staging / "lib" / name, staging / "lib" / (name + "t")}) {
        if (isFolder(candidate)) return candidate;
    }
    throw Error::message("the install has no lib/pythonX.Y folder");
}

fs::path dataFile(const fs::path& library) {
    std::error_code ec;
    fs::directory_iterator it(library, ec);
    // A failed step sets ec and ends the loop, which lets the code below tell a read error from a
    // folder without the file.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("_sysconfigdata_") || !name.ends_with(".py")) continue;
        // The entry itself is examined, not a link's target, so a link with a fitting name is
        // passed over. This agrees with O_NOFOLLOW in writeInPlace.
        auto status = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_regular_file(status)) return it->path();
    }
    if (ec) throw Error::io(ec.value());
    throw Error::message(fmt::format("the install has no _sysconfigdata_ file in {}", library.string()));
}

void writeInPlace(const fs::path& path, std::string_view text) {
    // Without O_CREAT the file has to exist already. Its old contents are gone as soon as the open
    // succeeds, so the new text must be complete beforehand.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw Error::io(errno);
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        // An interrupted call has written nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved before close can change it. A write of zero bytes is turned into EIO,
            // as retrying it could loop forever.
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw Error::io(error);
        }
        // write may take only part of the text; the loop continues with the remainder.
        text.remove_prefix(static_cast<size_t>(n));
    }
    // Some file systems report a delayed write error only at close, so its result counts as well.
    if (::close(fd) != 0) throw Error::io(errno);
}

} // namespace

// Moves the cursor past the digits even if the conversion then fails. An empty run and a value
// above 9223372036854775807 are both errors, with different causes in the message.
int64_t takeNumber(std::string_view& cursor) {
    size_t n = cursor.find_first_not_of("0123456789");
    std::string_view run = cursor.substr(0, n);
    cursor.remove_prefix(run.size());
    int64_t value = 0;
    auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (run.empty() || ec != std::errc() || end != run.data() + run.size()) {
        throw malformedNumberError(Error::message(run.empty() ? "cannot parse integer from empty string"
                                                                : "number too large to fit in target type"));
    }
    return value;
}

std::string readStringLiteral(std::string_view& cursor, char quote) {
    std::string out;
    for (;;) {
        // Only the opening kind of quote ends the literal, so 'say "hi"' keeps its inner quotes.
        size_t stop = cursor.find_first_of(std::string_view(quote == '"' ? "\"\\" : "'\\"));
        if (stop == std::string_view::npos) throw unexpectedEnd();
        out.append(cursor.substr(0, stop));
        char c = cursor[stop];
        cursor.remove_prefix(stop + 1);
        if (c == quote) return out;
        appendEscape(out, cursor);
    }
}

// Requires the fixed header and the assignment, then reads pairs until the closing brace. Text
// after that brace is not looked at.
BuildTimeVars parseBuildTimeVars(std::string_view text) {
    std::string_view cursor = text;
    expect(cursor, kSysconfigHeader, "the header comment is missing");
    expect(cursor, "build_time_vars", "the assignment to build_time_vars is missing");
    skip(cursor);
    expect(cursor, "=", "the assignment to build_time_vars is missing");
    skip(cursor);
    expect(cursor, "{", "the opening brace is missing");
    BuildTimeVars vars;
    for (;;) {
        skip(cursor, " \t\n\r");
        if (cursor.empty()) throw unexpectedEnd();
        char c = cursor.front();
        if (c == '}') return vars;
        if (c != '"' && c != '\'') throw unexpectedCharacter(cursor);
        cursor.remove_prefix(1);
        std::string key = readStringLiteral(cursor, c);
        skip(cursor);
        if (cursor.starts_with(':')) cursor.remove_prefix(1);
        skip(cursor);
        // A repeated key keeps its last value, as in a Python dict. std::move only makes key a
        // reference to move from, so it is still whole while readValue runs.
        vars.insert_or_assign(std::move(key), readValue(cursor));
        skip(cursor);
        if (cursor.starts_with(',')) cursor.remove_prefix(1);
    }
}

// Starts with the same header that parseBuildTimeVars demands, so the result can be parsed again.
std::string rewriteBuildTimeVars(const BuildTimeVars& vars) {
    std::string out(kSysconfigHeader);
    out += "build_time_vars = {";
    bool first = true;
    for (const auto& [key, value] : vars) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += platform::jsonString(key);
        out += ": ";
        appendValue(out, value);
    }
    out += "\n}\n";
    return out;
}

// Takes one word per call and returns none only when the words are used up. With the final folder
// /opt/py/3.12.4, "/install/lib" becomes "/opt/py/3.12.4/lib", while "/installer/lib" and
// "-I/install/include" stay as they are.
std::optional<std::string> replaceInstallPrefix(std::span<const std::string_view>& rest, const fs::path& finalFolder) {
    if (rest.empty()) return std::nullopt;
    std::string_view word = rest.front();
    rest = rest.subspan(1);
    if (word == "/install") return finalFolder.string();
    // Joined as text: a second slash must not make the rest an absolute path of its own.
    if (word.starts_with("/install/")) return finalFolder.string() + "/" + std::string(word.substr(9));
    return std::string(word);
}

// Works word by word, so runs of white space become single spaces even in values that need no
// other change.
std::string rewriteValue(std::string_view key, std::string_view value, const fs::path& finalFolder) {
    const auto words = platform::whiteSpaceWords(value);
    std::span<const std::string_view> rest(words);
    auto rewritten = collect([&] { return replaceInstallPrefix(rest, finalFolder); });
    const bool compiler = key == "CC" || key == "LINKCC" || key == "LDSHARED" || key == "BLDSHARED";
    const bool cxx = key == "CXX" || key == "LDCXXSHARED";
    std::string out;
    for (size_t i = 0; i < rewritten.size(); ++i) {
        if (rewritten[i] == "-isysroot") {
            // Skips the option's argument too: this step passes the path and the loop's own step
            // moves beyond it. If the option is the last word, the loop simply ends.
            ++i;
            continue;
        }
        std::string_view word = rewritten[i];
        // Only the bare word is replaced: "clang -pthread" becomes "cc -pthread", but a compiler
        // given with a path is kept.
        if (compiler && word == "clang") word = "cc";
        if (cxx && word == "clang++") word = "c++";
        if (!out.empty()) out += ' ';
        out += word;
    }
    // The recorded AR value is discarded completely, arguments included.
    return key == "AR" ? std::string("ar") : out;
}

void liftInstall(const fs::path& staging) {
    const fs::path install = staging / "install";
    struct stat st {};
    // A bin entry at the root means there is nothing to lift, and so does a missing install
    // folder.
    if (::stat((staging / "bin").c_str(), &st) == 0 || !isFolder(install)) return;
    const fs::path lifted = staging / ".lift-install";
    // Moving the folder aside frees the name "install" for an entry of that name inside it.
    check(::rename(install.c_str(), lifted.c_str()));
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(lifted, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Names are gathered before anything moves, because a folder that changes during iteration
        // may yield entries unreliably.
        entries.push_back(it->path().filename());
    }
    if (ec) throw Error::io(ec.value());
    for (const auto& name : entries) {
        const fs::path target = staging / name;
        // rename can't replace a folder that has contents, so an existing target is removed first.
        // The test doesn't follow links, so a dangling link is found too.
        if (platform::existsNoFollow(target)) {
            fs::remove_all(target, ec);
            if (ec) throw Error::io(ec.value());
        }
        check(::rename((lifted / name).c_str(), target.c_str()));
    }
    // rmdir succeeds only on an empty folder, which confirms that every entry was moved.
    check(::rmdir(lifted.c_str()));
}

void patchSysconfig(const fs::path& staging, std::string_view version, const fs::path& finalFolder) {
    const fs::path file = dataFile(libraryFolder(staging, version));
    BuildTimeVars vars = errors::context("reading " + file.string(), [&] {
        auto loaded = platform::RegularFile::load(file, 64ll * 1024 * 1024);
        if (!loaded) {
            // These two failures carry a system error number; the others are described by text
            // that includes the size limit.
            throw loaded.failure == platform::RegularFile::Failure::missing ||
                          loaded.failure == platform::RegularFile::Failure::unreadable
                      ? Error::io(loaded.error)
                      : Error::message(loaded.reason(64ll * 1024 * 1024));
        }
        if (!platform::isValidUtf8(loaded.contents->data)) throw Error::utf8("stream did not contain valid UTF-8");
        return parseBuildTimeVars(loaded.contents->data);
    });
    for (auto& [key, value] : vars) {
        // Integers stay untouched. The new string is complete before it is assigned, so
        // rewriteValue may read from the old one.
        if (auto* text = std::get_if<std::string>(&value)) *text = rewriteValue(key, *text, finalFolder);
    }
    vars.insert_or_assign("PYTHON_BUILD_STANDALONE", int64_t{1});
    writingError(file, [&] { writeInPlace(file, rewriteBuildTimeVars(vars)); });
}

void finishInstall(const fs::path& staging, const Release& release) {
    liftInstall(staging);
    const fs::path link = staging / "bin" / "python";
    // The relative target is resolved from bin, so the link stays valid when the staging folder is
    // moved. An existing entry is left alone.
    if (!platform::existsNoFollow(link) && ::symlink("python3", link.c_str()) != 0) {
        throw errors::ioErrorWithContext(errno, "linking bin/python");
    }
    if (!staging.has_parent_path()) throw Error::message("the staging folder has no parent");
    std::error_code ec;
    // The data must name the folder of later use, not the staging folder: staging at
    // /data/python/tmp with version 3.12.4 gives /data/python/3.12.4. absolute works on the text
    // of the path, so that folder need not exist yet.
    const fs::path finalFolder = fs::absolute(staging.parent_path() / release.version, ec);
    if (ec) throw Error::io(ec.value());
    errors::context("patching the sysconfig data", [&] { patchSysconfig(staging, release.version, finalFolder); });
}

} // namespace quillfen::runtimes::providers::python
