/*
 * Lists the Erlang/OTP builds published on GitHub, names the archive for a target, proves its
 * origin from a sigstore sidecar and repairs its launcher scripts. Listing, download address and
 * sidecar name share one archive name per target, so they must change together. The repair runs on
 * the unpacked staging folder: finishInstall works out the final install path, quotes it for the
 * shell, then has fixFolder pass each script through rewriteRootdir. It ends by reading `bin/erl`
 * back, because an unrecognised launcher is otherwise left unchanged without an error.
 */
#include "runtimes/src/providers/erlang/Erlang.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

#include "runtimes/src/Error.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/providers/Listings.hpp"

namespace quillfen::runtimes::providers::erlang {

namespace {

class Erlang final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("erlang"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    // The launchers carry the build machine's root folder; they are pointed at the
    // folder the install will live in.
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

} // namespace

namespace fs = std::filesystem;

namespace {

// The name holds no version, so releases differ only in the tag part of their address. Target 0
// gives "otp-aarch64-apple-darwin.tar.gz"; other values give the x86_64 name.
std::string archiveName(uint32_t target) {
    return fmt::format("otp-{}.tar.gz", target == 0 ? "aarch64-apple-darwin" : "x86_64-apple-darwin");
}

// A path value the fix-up may replace: absolute and free of shell-active characters.
bool plainPath(std::string_view p) {
    return !p.empty() && p.front() == '/' && p.find_first_of("\"$\\`") == std::string_view::npos;
}

// Matches one line without its indent, in either of two shapes, and returns none for the rest. In
// `ROOTDIR="/tmp/otp"` the prefix takes 9 of 18 characters, so the 8 between it and the closing
// quote are tested as the path. The size tests keep a bare prefix, whose last quote is its opening
// one, from counting as a full line.
std::optional<std::string> rewriteLine(std::string_view rest, std::string_view quoted) {
    constexpr std::string_view plain = "ROOTDIR=\"";
    constexpr std::string_view function = "ROOTDIR=$(find_rootdir \"$0\" \"";
    if (rest.starts_with(plain) && rest.ends_with("\"") && rest.size() > plain.size() &&
        plainPath(rest.substr(plain.size(), rest.size() - plain.size() - 1))) {
        return "ROOTDIR=" + std::string(quoted);
    }
    if (rest.starts_with(function) && rest.ends_with("\")") && rest.size() > function.size() + 1 &&
        plainPath(rest.substr(function.size(), rest.size() - function.size() - 2))) {
        return "ROOTDIR=$(find_rootdir \"$0\" " + std::string(quoted) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> readWhole(const fs::path& path, int& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when opening fails, so EIO stands in for zero.
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit on the string stream, not the bad bit on the input, so it
    // comes back as an empty text and not as an error.
    if (in.bad()) {
        error = EIO;
        return std::nullopt;
    }
    return text.str();
}

void fixFolder(const fs::path& folder, std::string_view quoted) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return; // a missing folder is passed over
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Error::io(ec.value());
        auto status = it->symlink_status(ec);
        if (ec) throw Error::io(ec.value());
        // The status is that of the entry itself, so symbolic links are skipped and a rewrite
        // never goes through one to a file elsewhere.
        if (!fs::is_regular_file(status)) continue;
        int error = 0;
        auto text = readWhole(it->path(), error);
        if (!text) throw Error::io(error);
        // Compiled programs share these folders with the scripts; the UTF-8 and "#!" tests keep
        // them from being rewritten.
        if (!platform::isValidUtf8(*text) || !text->starts_with("#!")) continue;
        auto changed = rewriteRootdir(*text, quoted);
        if (!changed) continue;
        // Truncating the existing file keeps its mode, so a launcher stays executable.
        std::ofstream out(it->path(), std::ios::binary | std::ios::trunc);
        out << *changed;
        // Closing flushes the last bytes, so the check after it also catches a write that fails
        // late, such as on a full disk.
        out.close();
        if (!out) {
            throw errors::ioErrorWithContext(errno != 0 ? errno : EIO, "rewriting " + it->path().string());
        }
    }
    // A failed increment turns the iterator into the end one and leaves the loop, so the error has
    // to be looked at again here.
    if (ec) throw Error::io(ec.value());
}

} // namespace

// Adds the surrounding quotes too: /opt/a$b becomes "/opt/a\$b", ready to stand as one shell word.
std::string shellQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Walks the script line by line and copies what it does not replace byte for byte. Indentation is
// kept, but a line with white space after its closing quote or bracket does not match.
std::optional<std::string> rewriteRootdir(std::string_view script, std::string_view quoted) {
    std::string out;
    bool changed = false;
    size_t at = 0;
    // The bound includes the size itself: after a final newline one empty line is handled and the
    // loop breaks, so that newline is neither lost nor doubled.
    while (at <= script.size()) {
        size_t nl = script.find('\n', at);
        std::string_view line = script.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        std::string_view trimmed = platform::trimmedWhiteSpace(line);
        size_t indent = trimmed.empty() ? line.size() : static_cast<size_t>(trimmed.data() - line.data());
        auto replaced = rewriteLine(line.substr(indent), quoted);
        if (replaced) {
            out += line.substr(0, indent);
            out += *replaced;
            changed = true;
        } else {
            out += line;
        }
        if (nl == std::string_view::npos) break;
        out += '\n';
        at = nl + 1;
    }
    if (!changed) return std::nullopt;
    return out;
}

std::vector<Release> Erlang::releases(FetchContext& context) const {
    auto list = http::githubList(*context.http, "erlef", "otp_builds");
    std::string archive = archiveName(context.target);
    std::string sidecar = archive + ".sigstore";
    std::span<const GhRelease> rest(list);
    return collect([&] { return releaseFromGithub(rest, archive, sidecar); });
}

Asset Erlang::asset(FetchContext& context, const Release& release) const {
    std::string file = archiveName(context.target);
    return Asset{.url = fmt::format("{}/OTP-{}/{}", githubDownloadBase("erlef", "otp_builds"),
                                    http::encodePathSegment(release.version), file),
                 .file_name = file,
                 .stripLevels = 0,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

const attest::SignerPolicy& signerPolicy() {
    // The ref is the main branch rather than a release tag, so one shared policy serves every
    // version.
    static const attest::SignerPolicy policy{
        "erlef", "otp_builds", {".github/workflows/build.yaml"}, "refs/heads/main", {"github-hosted"}};
    return policy;
}

std::vector<VerificationProof> Erlang::verify(FetchContext& context, const Release& release, const Asset& asset,
                                              const fs::path& archive, std::string_view) const {
    return {attest::verifySigstoreSidecar(context, fmt::format("Erlang/OTP {}", release.version), asset, archive,
                                            signerPolicy())};
}

void Erlang::finishInstall(const fs::path& staging, const Release& release) const {
    // The install folder is taken to be a sibling of staging named after the version: /store/x/tmp
    // with 27.2 gives /store/x/27.2. Launchers point there before the folder exists, so the
    // install must end up at that path.
    if (!staging.has_parent_path()) {
        throw Error::message("the staging folder has no parent");
    }
    fs::path install = staging.parent_path() / release.version;
    std::error_code ec;
    install = fs::absolute(install, ec);
    if (ec || install.empty()) {
        throw Error::io(ec ? ec.value() : ENOENT);
    }
    const std::string text = install.string();
    if (!platform::isValidUtf8(text)) {
        throw Error::message("the install folder's path is not UTF-8");
    }
    // Launchers are matched and replaced line by line, and a break in the path would split the
    // assignment.
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw Error::message("the install folder's path holds a line break");
    }
    const std::string quoted = shellQuote(text);
    std::vector<fs::path> folders{staging / "bin"};
    fs::directory_iterator it(staging, ec);
    if (ec) throw Error::io(ec.value());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Error::io(ec.value());
        auto status = it->symlink_status(ec);
        if (ec) throw Error::io(ec.value());
        if (fs::is_directory(status) && it->path().filename().string().starts_with("erts-")) {
            folders.push_back(it->path() / "bin");
        }
    }
    if (ec) throw Error::io(ec.value());
    for (const auto& folder : folders) {
        fixFolder(folder, quoted);
    }
    int error = 0;
    auto erl = readWhole(staging / "bin" / "erl", error);
    if (!erl || !platform::isValidUtf8(*erl)) {
        throw errors::ioErrorWithContext(erl ? EILSEQ : error, "the Erlang archive has no `bin/erl`");
    }
    // The quoted path must appear exactly as rewriteLine writes it, which catches a launcher whose
    // root line has a new shape.
    if (erl->find(quoted) == std::string::npos) {
        throw Error::message("`bin/erl` names its root in a way quillfen-runtimes does not know; refusing to install "
                             "it with the build machine's /tmp path in it");
    }
}

const Provider& provider() {
    static const Erlang instance;
    return instance;
}

} // namespace quillfen::runtimes::providers::erlang
