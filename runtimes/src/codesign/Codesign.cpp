/*
 * Checks that a program, or each Mach-O file in a folder tree, is signed by one Apple Developer ID
 * team. The folder walk picks files by their first four bytes and passes each to verifyTeam, which
 * runs the system's codesign with a requirement text built for the team. The first refusal throws
 * and ends the walk. The overloads without tool paths take them from the configuration.
 */
#include "runtimes/src/codesign/Codesign.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Folder.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/xcode/Admin.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimes::codesign {

namespace fs = std::filesystem;

namespace {

// The team is pasted into a quoted requirement string without escaping. Allowing just ten ASCII
// letters and digits keeps a quote or an operator from changing what codesign is asked to check.
bool isTeamId(std::string_view team) {
    if (team.size() != 10) {
        return false;
    }
    for (char c : team) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

// The first four bytes, or fewer when the file is shorter.
std::string firstBytes(const fs::path& file) {
    // With O_NOFOLLOW the open fails if the last path component is a symbolic link, so the bytes
    // never come from a file elsewhere.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        throwIo("opening " + store::display(file), errno);
    }
    char buffer[4];
    size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until four are there or the file
    // ends; a call interrupted by a signal is tried again.
    while (got < sizeof buffer) {
        ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Saved first because close may overwrite errno.
            int err = errno;
            ::close(fd);
            throwIo("reading " + store::display(file), err);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return std::string(buffer, got);
}

} // namespace

// The certificate chain must end at Apple, the leaf and its issuer must each carry the named
// extension, and the leaf's OU must be the team. The team is inserted as it stands, so check it
// beforehand as verifyTeam does.
std::string requirement(std::string_view team) {
    return fmt::format("anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
                       "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate "
                       "leaf[subject.OU] = \"{}\"",
                       team);
}

bool isMachoMagic(std::string_view b) {
    static constexpr std::string_view kMagics[] = {
        "\xFE\xED\xFA\xCE", "\xFE\xED\xFA\xCF", "\xCE\xFA\xED\xFE",
        "\xCF\xFA\xED\xFE", "\xCA\xFE\xBA\xBE", "\xCA\xFE\xBA\xBF",
    };
    for (auto magic : kMagics) {
        // Whole strings are compared, so a file shorter than four bytes never matches.
        if (b == magic) {
            return true;
        }
    }
    return false;
}

VerificationProof verifyTeam(const fs::path& file, std::string_view team, const platform::ToolPaths& tools) {
    if (!isTeamId(team)) {
        throw Error::message(fmt::format("{} is not an Apple team identifier", team));
    }
    platform::SubprocessOptions options;
    // The equals sign after -R marks the rest as requirement text; without it codesign would take
    // the argument for a file name.
    options.argv = {tools.path(platform::MacTool::codesign).native(), "--verify", "--strict",
                    "-R=" + requirement(team), file.native()};
    options.environment = xcode::environmentWith("LC_ALL", "C");
    platform::SubprocessResult result;
    try {
        result = platform::Subprocess::run(options);
    } catch (const platform::SystemError& e) {
        throw errors::ioErrorWithContext(e.error(), "running codesign");
    }
    // A run that ended without an exit code counts as a refusal too.
    if (!result.exitCode || *result.exitCode != 0) {
        throw Error::message(fmt::format("{} is not signed by Developer ID team {}: {}", store::display(file), team,
                                         platform::trimmedWhiteSpace(platform::repairUtf8(result.stderrData))));
    }
    std::string name = file.has_filename() ? platform::repairUtf8(file.filename().native()) : store::display(file);
    return fmt::format("{}: Developer ID Application signature of team {} (codesign --verify --strict)", name, team);
}

VerificationProof verifyTeam(const fs::path& file, std::string_view team) {
    return verifyTeam(file, team, config().tools);
}

// Walks with an explicit stack, so deep folders do not use up the call stack. Entries that are
// neither folder nor regular file are passed over.
uint64_t verifyMachoFiles(const fs::path& folder, std::string_view team, const platform::ToolPaths& tools) {
    std::vector<fs::path> stack{folder};
    uint64_t count = 0;
    while (!stack.empty()) {
        fs::path current = std::move(stack.back());
        stack.pop_back();
        FolderEntries entries(current);
        if (!entries.is_open()) {
            throwIo("reading " + store::display(current), errno);
        }
        while (auto entry = entries.next()) {
            if (entry->kind == FolderEntries::Kind::folder) {
                stack.push_back(std::move(entry->path));
            } else if (entry->kind == FolderEntries::Kind::file && isMachoMagic(firstBytes(entry->path))) {
                verifyTeam(entry->path, team, tools);
                ++count;
            }
        }
    }
    // Finding nothing to check is an error; otherwise an empty or wrong folder would look like a
    // verified one.
    if (count == 0) {
        throw Error::message(fmt::format("{} holds no Mach-O file to check", store::display(folder)));
    }
    return count;
}

uint64_t verifyMachoFiles(const fs::path& folder, std::string_view team) {
    return verifyMachoFiles(folder, team, config().tools);
}

} // namespace quillfen::runtimes::codesign
