#include "testing/TempHome.hpp"
#include "testing/DbusSession.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace quillfen::testing {

TempHome::TempHome() {
    std::string base = fs::temp_directory_path() / "quillfen-test-XXXXXX";
    if (!mkdtemp(base.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    root_ = fs::path(base);
    fs::create_directories(home());
    fs::create_directories(config());
    fs::create_directories(data());
    fs::create_directories(cache());
    fs::create_directories(tmp());
    fs::create_directories(state());
    // The runtime folder holds sockets (the keyring's control, a bus at "bus"): the
    // user's own would be found, or replaced, through it.
    fs::create_directory(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    setEnv("HOME", home().string());
    setEnv("XDG_CONFIG_HOME", config().string());
    setEnv("XDG_DATA_HOME", data().string());
    setEnv("XDG_CACHE_HOME", cache().string());
    setEnv("ZDOTDIR", std::nullopt);
    setEnv("TMPDIR", tmp().string());
    setEnv("XDG_STATE_HOME", state().string());
    setEnv("XDG_RUNTIME_DIR", runtime().string());
    // The user's desktop session: what it points at is theirs, never a test's. A bus of
    // the test's own (made before this home) stays; otherwise there is none, rather than
    // one that libdbus would launch for the user's display.
    for (const char* name : {"WAYLAND_DISPLAY", "IBUS_ADDRESS", "IBUS_ADDRESS_FILE", "GNOME_KEYRING_CONTROL",
                             "AT_SPI_BUS_ADDRESS", "SSH_AUTH_SOCK"}) {
        setEnv(name, std::nullopt);
    }
    if (!DbusSession::live()) {
        setEnv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    // Other version managers' variables on this machine would point the code under test
    // at the real home's installs instead of the fixture's.
    for (const char* name : {"ASDF_DATA_DIR", "ASDF_DIR", "BUN_INSTALL", "DENO_INSTALL", "FNM_DIR", "GEM_HOME",
                             "GEM_ROOT", "GOENV_ROOT", "MISE_DATA_DIR", "MY_RUBY_HOME", "NODENV_ROOT", "NVM_DIR",
                             "PIP_PREFIX", "PYENV_ROOT", "PYTHONHOME", "RBENV_ROOT", "RUBY_ROOT", "SDKMAN_DIR",
                             "VOLTA_HOME"}) {
        setEnv(name, std::nullopt);
    }
}

TempHome::~TempHome() {
    for (auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root_, ec);
}

platform::Environment TempHome::environment() const { return withChanges(set_); }

platform::Environment withChanges(const EnvironmentChanges& changes) {
    platform::Environment environment = platform::processEnvironment();
    for (const auto& [name, value] : changes) {
        if (value) {
            environment[name] = *value;
        } else {
            environment.erase(name);
        }
    }
    return environment;
}

void TempHome::setEnv(const std::string& name, const std::optional<std::string>& value) {
    set_[name] = value;
    if (!saved_.contains(name)) {
        saved_[name] = platform::UserPaths::current().variable(name);
    }
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

void writeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    out << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace quillfen::testing
