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

// The value as a path when it is a non-empty text; a relative value is taken from the
// current folder.
std::optional<fs::path> fileURL(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    fs::path value(*text);
    if (value.is_absolute()) {
        return value;
    }
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? value : cwd / value;
}

struct XdgVariable {
    const char* name;
    const char* fallback;
};

XdgVariable xdgVariable(XdgBase base) {
    switch (base) {
    case XdgBase::config: return {"XDG_CONFIG_HOME", ".config"};
    case XdgBase::data: return {"XDG_DATA_HOME", ".local/share"};
    case XdgBase::cache: return {"XDG_CACHE_HOME", ".cache"};
    }
    return {"XDG_DATA_HOME", ".local/share"};
}

// The variable's value when it holds an absolute path; a relative one would move with
// the current folder, so it counts as unset.
std::optional<fs::path> xdgValue(const std::optional<std::string>& text) {
    if (text && !text->empty() && text->front() == '/') {
        return fs::path(*text);
    }
    return std::nullopt;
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

std::vector<std::string> environmentEntries(const Environment& environment) {
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Given variables, or the process's, which are copied into a dictionary only when all of
// them are asked for. Copies of a UserPaths share one.
struct UserPaths::Variables {
    enum class Source { given, process };
    Source source = Source::given;
    Environment values;
    std::once_flag copied;

    static std::shared_ptr<Variables> given(Environment environment) {
        auto variables = std::make_shared<Variables>();
        variables->values = std::move(environment);
        return variables;
    }

    std::optional<std::string> find(std::string_view name) const {
        if (source == Source::process) {
            const char* value = ::getenv(std::string(name).c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        }
        auto it = values.find(std::string(name));
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    const Environment& all() {
        if (source == Source::process) {
            std::call_once(copied, [this] { values = processEnvironment(); });
        }
        return values;
    }
};

UserPaths::UserPaths(Environment environment) : UserPaths(Variables::given(std::move(environment))) {}

UserPaths UserPaths::current() {
    auto variables = std::make_shared<Variables>();
    variables->source = Variables::Source::process;
    return UserPaths(std::move(variables));
}

UserPaths::UserPaths(std::shared_ptr<Variables> variables) : variables_(std::move(variables)) {
    // Not value_or: the passwd lookup (NSS, files) is only for an environment without HOME.
    auto home = fileURL(variables_->find("HOME"));
    home_ = home ? std::move(*home) : passwdHome();
    zdotdir_ = fileURL(variables_->find("ZDOTDIR")).value_or(home_);
    auto xdgBase = [&](XdgBase base) {
        const XdgVariable xdg = xdgVariable(base);
        return xdgValue(variables_->find(xdg.name)).value_or(home_ / xdg.fallback);
    };
    xdgConfig_ = xdgBase(XdgBase::config);
    xdgData_ = xdgBase(XdgBase::data);
}

std::optional<fs::path> UserPaths::xdgBaseUnderHomeVariable(XdgBase base) const {
    const XdgVariable xdg = xdgVariable(base);
    if (auto value = xdgValue(variables_->find(xdg.name))) {
        return value;
    }
    auto home = variables_->find("HOME");
    if (!home) {
        return std::nullopt;
    }
    return fs::path(*home) / xdg.fallback;
}

const Environment& UserPaths::environment() const { return variables_->all(); }

fs::path UserPaths::temporaryDirectory() const {
    auto value = variables_->find("TMPDIR");
    if (value && !value->empty() && value->front() == '/') {
        return fs::path(*value);
    }
    return fs::path("/tmp");
}

std::optional<std::string> UserPaths::variable(std::string_view name) const { return variables_->find(name); }

fs::path UserPaths::directory(std::string_view variable, const fs::path& fallback) const {
    return environmentURL(variable).value_or(home_ / fallback);
}

std::optional<fs::path> UserPaths::environmentURL(std::string_view variable) const {
    return fileURL(variables_->find(variable));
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
