#include "platform/UserPaths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace quillfen::platform {

namespace {

fs::path passwdHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return fs::path(found->pw_dir);
    }
    return fs::path("/");
}

// An XDG base from its variable when that holds an absolute path, else home + fallback.
fs::path xdgBase(const Environment& environment, const char* variable, const fs::path& home, const char* fallback) {
    auto it = environment.find(variable);
    if (it != environment.end() && !it->second.empty() && it->second.front() == '/') {
        return fs::path(it->second);
    }
    return home / fallback;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

Environment processEnvironment() {
    Environment result;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        result.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return result;
}

std::optional<fs::path> environmentFileURL(std::string_view variable, const Environment& environment) {
    auto it = environment.find(std::string(variable));
    if (it == environment.end() || it->second.empty()) {
        return std::nullopt;
    }
    fs::path value(it->second);
    if (value.is_absolute()) {
        return value;
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? value : cwd / value;
}

UserPaths::UserPaths(Environment environment) : environment_(std::move(environment)) {
    // Not value_or: the passwd lookup (NSS, files) is only for an environment without HOME.
    auto home = environmentFileURL("HOME", environment_);
    home_ = home ? std::move(*home) : passwdHome();
    zdotdir_ = environmentFileURL("ZDOTDIR", environment_).value_or(home_);
    xdgConfig_ = xdgBase(environment_, "XDG_CONFIG_HOME", home_, ".config");
    xdgData_ = xdgBase(environment_, "XDG_DATA_HOME", home_, ".local/share");
}

fs::path UserPaths::temporaryDirectory() const {
    auto it = environment_.find("TMPDIR");
    if (it != environment_.end() && !it->second.empty() && it->second.front() == '/') {
        return fs::path(it->second);
    }
    return fs::path("/tmp");
}

std::optional<std::string> UserPaths::variable(std::string_view name) const {
    auto it = environment_.find(std::string(name));
    if (it == environment_.end()) {
        return std::nullopt;
    }
    return it->second;
}

fs::path UserPaths::directory(std::string_view variable, const fs::path& fallback) const {
    return environmentURL(variable).value_or(home_ / fallback);
}

std::optional<fs::path> UserPaths::environmentURL(std::string_view variable) const {
    return environmentFileURL(variable, environment_);
}

std::string UserPaths::abbreviated(std::string_view path) const {
    const std::string& h = home_.native();
    if (h.empty() || h == "/") {
        return std::string(path);
    }
    if (path == h) {
        return "~";
    }
    if (path.size() > h.size() && path.substr(0, h.size()) == h && path[h.size()] == '/') {
        return "~" + std::string(path.substr(h.size()));
    }
    return std::string(path);
}

std::string UserPaths::expandPath(std::string_view path) const {
    if (path == "~") {
        return home_.native();
    }
    if (path.starts_with("~/")) {
        return home_.native() + std::string(path.substr(1));
    }
    if (path.find('/') == std::string_view::npos || path.starts_with("/")) {
        return std::string(path);
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return withoutTrailingSlash((cwd / fs::path(path)).lexically_normal().native());
}

fs::path UserPaths::bashLoginFile() const {
    for (const char* name : {".bash_profile", ".bash_login", ".profile"}) {
        struct stat st {};
        fs::path candidate = home_ / name;
        if (::stat(candidate.c_str(), &st) == 0) {
            return candidate;
        }
    }
    return home_ / ".bash_profile";
}

} // namespace quillfen::platform
