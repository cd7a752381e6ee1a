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

namespace fs = std::filesystem;

namespace {

std::string archive_name(uint32_t target) {
    return fmt::format("otp-{}.tar.gz", target == 0 ? "aarch64-apple-darwin" : "x86_64-apple-darwin");
}

// A path value the fix-up may replace: absolute and free of shell-active characters.
bool plain_path(std::string_view p) {
    return !p.empty() && p.front() == '/' && p.find_first_of("\"$\\`") == std::string_view::npos;
}

std::optional<std::string> rewrite_line(std::string_view rest, std::string_view quoted) {
    constexpr std::string_view plain = "ROOTDIR=\"";
    constexpr std::string_view function = "ROOTDIR=$(find_rootdir \"$0\" \"";
    if (rest.starts_with(plain) && rest.ends_with("\"") && rest.size() > plain.size() &&
        plain_path(rest.substr(plain.size(), rest.size() - plain.size() - 1))) {
        return "ROOTDIR=" + std::string(quoted);
    }
    if (rest.starts_with(function) && rest.ends_with("\")") && rest.size() > function.size() + 1 &&
        plain_path(rest.substr(function.size(), rest.size() - function.size() - 2))) {
        return "ROOTDIR=$(find_rootdir \"$0\" " + std::string(quoted) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> read_whole(const fs::path& path, int& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = EIO;
        return std::nullopt;
    }
    return text.str();
}

void fix_folder(const fs::path& folder, std::string_view quoted) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return; // a missing folder is passed over
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw Error::io(ec.value());
        auto status = it->symlink_status(ec);
        if (ec) throw Error::io(ec.value());
        if (!fs::is_regular_file(status)) continue;
        int error = 0;
        auto text = read_whole(it->path(), error);
        if (!text) throw Error::io(error);
        if (!platform::isValidUtf8(*text) || !text->starts_with("#!")) continue;
        auto changed = rewrite_rootdir(*text, quoted);
        if (!changed) continue;
        std::ofstream out(it->path(), std::ios::binary | std::ios::trunc);
        out << *changed;
        out.close();
        if (!out) {
            throw errors::io_error_with_context(errno != 0 ? errno : EIO, "rewriting " + it->path().string());
        }
    }
    if (ec) throw Error::io(ec.value());
}

} // namespace

std::string shell_quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::optional<std::string> rewrite_rootdir(std::string_view script, std::string_view quoted) {
    std::string out;
    bool changed = false;
    size_t at = 0;
    while (at <= script.size()) {
        size_t nl = script.find('\n', at);
        std::string_view line = script.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        std::string_view trimmed = platform::trimmedWhiteSpace(line);
        size_t indent = trimmed.empty() ? line.size() : static_cast<size_t>(trimmed.data() - line.data());
        auto replaced = rewrite_line(line.substr(indent), quoted);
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
    auto list = http::github_list(*context.http, "erlef", "otp_builds");
    std::string archive = archive_name(context.target);
    std::string sidecar = archive + ".sigstore";
    std::span<const GhRelease> rest(list);
    return collect([&] { return release_from_github(rest, archive, sidecar); });
}

Asset Erlang::asset(FetchContext& context, const Release& release) const {
    std::string file = archive_name(context.target);
    return Asset{.url = fmt::format("{}/OTP-{}/{}", github_download_base("erlef", "otp_builds"),
                                    http::encode_path_segment(release.version), file),
                 .file_name = file,
                 .strip_levels = 0,
                 .max_bytes = 512ull * 1024 * 1024,
                 .format = ArchiveFormat::tar_gz};
}

const attest::SignerPolicy& signer_policy() {
    static const attest::SignerPolicy policy{
        "erlef", "otp_builds", {".github/workflows/build.yaml"}, "refs/heads/main", {"github-hosted"}};
    return policy;
}

std::vector<VerificationProof> Erlang::verify(FetchContext& context, const Release& release, const Asset& asset,
                                              const fs::path& archive, std::string_view) const {
    return {attest::verify_sigstore_sidecar(context, fmt::format("Erlang/OTP {}", release.version), asset, archive,
                                            signer_policy())};
}

void Erlang::finish_install(const fs::path& staging, const Release& release) const {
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
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw Error::message("the install folder's path holds a line break");
    }
    const std::string quoted = shell_quote(text);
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
        fix_folder(folder, quoted);
    }
    int error = 0;
    auto erl = read_whole(staging / "bin" / "erl", error);
    if (!erl || !platform::isValidUtf8(*erl)) {
        throw errors::io_error_with_context(erl ? EILSEQ : error, "the Erlang archive has no `bin/erl`");
    }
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
