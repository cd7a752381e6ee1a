/*
 * Splits a release's recorded extra into its two values and gives an unpacked program its own bin
 * folder; either step throws an Error when it can't be done.
 */
#include "runtimes/src/providers/Steps.hpp"

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>
#include <sys/stat.h>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::providers {

std::pair<std::string, std::string> noArchiveError(const Release& release, std::string_view tool) {
    // Only the first space splits: "a b c" gives "a" and "b c". An absent extra and one without a
    // space fail alike.
    size_t space = release.extra ? release.extra->find(' ') : std::string::npos;
    if (space == std::string::npos) {
        throw Error::message(
            fmt::format("{} {} has no archive recorded; run with --refresh", tool, release.version));
    }
    return {release.extra->substr(0, space), release.extra->substr(space + 1)};
}

std::filesystem::path moveProgramIntoBin(const std::filesystem::path& install, std::string_view program,
                                            std::string_view displayName) {
    const std::filesystem::path bin = install / "bin";
    // mkdir fails if bin already exists, so the rename below goes into a new, empty folder and
    // can't replace a file there.
    if (::mkdir(bin.c_str(), 0777) != 0) {
        throw Error::io(errno);
    }
    const std::filesystem::path moved = bin / program;
    if (::rename((install / program).c_str(), moved.c_str()) != 0) {
        throw errors::ioErrorWithContext(errno,
                                            fmt::format("the {} archive has no `{}`", displayName, program));
    }
    if (::chmod(moved.c_str(), 0755) != 0) {
        throw Error::io(errno);
    }
    return bin;
}

} // namespace quillfen::runtimes::providers
