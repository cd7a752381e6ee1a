/*
 * Chooses the path of the quillfen-runtimes program for a given executable. An app bundle and a
 * set QUILLFEN_RUNTIMES_BIN each settle the answer alone, by returning or throwing; otherwise a
 * list is built from the executable's own folder and the nearest checkout above it, and the first
 * entry that passes its checks wins.
 */
#include "QuillfenShellScripts/RuntimesBinary.hpp"
#include "platform/PathChecks.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillfen::shell::RuntimesBinary {

namespace {

// A program found by walking up from where we run could be planted by anyone who can
// write there; take it only when it is ours or root's and nobody else may change it.
bool isTrustedFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    // Mode 0755 passes, while 0775 fails on its group write bit.
    return (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

fs::path locate(const fs::path& executable, const platform::UserPaths& paths) {
    const fs::path folder = executable.parent_path();
    // Inside the bundle there is no fallback, so the environment variable is not even read.
    if (folder.native().ends_with(".app/Contents/MacOS")) {
        fs::path candidate = folder / "quillfen-runtimes";
        if (platform::isExecutableFile(candidate)) {
            return candidate;
        }
        throw NotFound("quillfen-runtimes not found in the app (" + candidate.native() + "); install Quillfen again");
    }
    if (auto given = paths.variable("QUILLFEN_RUNTIMES_BIN"); given && !given->empty()) {
        if (platform::isExecutableFile(*given)) {
            return fs::path(*given);
        }
        throw NotFound("QUILLFEN_RUNTIMES_BIN is not an executable file: " + *given);
    }

    struct Candidate {
        fs::path path;
        bool fromCheckout;
    };
    std::vector<Candidate> candidates{{folder / "quillfen-runtimes", false}};
    for (fs::path up = folder; !up.empty() && up != up.root_path(); up = up.parent_path()) {
        struct stat st {};
        if (::stat((up / "runtimes" / buildManifest).c_str(), &st) == 0) {
            for (std::string_view build : checkoutBuilds) {
                candidates.push_back({up / build, true});
            }
            // Stopping at the first manifest keeps a checkout nested in another from using the
            // outer one's builds.
            break;
        }
    }
    std::string looked;
    // List order is the preference: beside the program first, then the checkout's builds as
    // checkoutBuilds lists them.
    for (const Candidate& candidate : candidates) {
        if (platform::isExecutableFile(candidate.path) && (!candidate.fromCheckout || isTrustedFile(candidate.path))) {
            return candidate.path;
        }
        looked += (looked.empty() ? "" : ", ") + candidate.path.native();
    }
    throw NotFound("quillfen-runtimes not found (looked at " + looked + "); set QUILLFEN_RUNTIMES_BIN or build it: " +
                   std::string(buildCommand));
}

} // namespace quillfen::shell::RuntimesBinary
