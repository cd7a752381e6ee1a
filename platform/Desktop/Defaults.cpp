#include "platform/Desktop/Defaults.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/FileLock.hpp"
#include "platform/Json.hpp"
#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "platform/SystemError.hpp"
#include "platform/UserPaths.hpp"

namespace fs = std::filesystem;

namespace quillfen::platform {

namespace {

// Larger files are not ours; they read as empty rather than being slurped.
constexpr std::int64_t maxFileSize = 16 * 1024 * 1024;

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const Stamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp stampOf(const struct stat& st) {
    return Stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Reads the domain file; a missing, oversized or malformed file, or anything but a
// regular file (a FIFO must not block the reader), is an empty object.
nlohmann::json readObject(const fs::path& path, Stamp& stamp) {
    stamp = Stamp{};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return nlohmann::json::object();
    }
    stamp = stampOf(st);
    auto file = RegularFile::load(fd.get(), maxFileSize);
    if (!file) {
        return nlohmann::json::object();
    }
    auto json = nlohmann::json::parse(file.contents->data, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return nlohmann::json::object();
    }
    return json;
}

bool validDomain(std::string_view domain) {
    return !domain.empty() && domain.front() != '.' && domain.find('/') == std::string_view::npos &&
           domain.find('\0') == std::string_view::npos && domain.size() <= 200;
}

} // namespace

struct Defaults::State {
    std::string domain;
    fs::path folder;
    std::mutex mutex;
    Stamp stamp;
    bool loaded = false;
    nlohmann::json cache = nlohmann::json::object();

    fs::path file() const { return folder / (domain + ".json"); }

    // The current object, re-read only when the file's stamp changed. Caller holds mutex.
    const nlohmann::json& current() {
        fs::path path = file();
        struct stat st {};
        Stamp now;
        if (::stat(path.c_str(), &st) == 0) {
            now = stampOf(st);
        }
        if (!loaded || !(now == stamp)) {
            cache = readObject(path, stamp);
            loaded = true;
        }
        return cache;
    }
};

fs::path Defaults::defaultFolder() { return UserPaths::current().defaultsDirectory(); }

Defaults::Defaults(std::string domain) : Defaults(std::move(domain), defaultFolder()) {}

Defaults::Defaults(std::string domain, fs::path folder) : state_(std::make_shared<State>()) {
    if (!validDomain(domain)) {
        throw std::invalid_argument("not a defaults domain: " + domain);
    }
    state_->domain = std::move(domain);
    state_->folder = std::move(folder);
}

const std::string& Defaults::domain() const { return state_->domain; }

fs::path Defaults::file() const { return state_->file(); }

std::optional<nlohmann::json> Defaults::object(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    const auto& dict = state_->current();
    auto it = dict.find(key);
    if (it == dict.end()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<bool> Defaults::boolean(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::string> Defaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> Defaults::integer(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_number_integer()) {
        return std::nullopt;
    }
    return value->get<std::int64_t>();
}

std::optional<double> Defaults::number(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

nlohmann::json Defaults::dictionary() const {
    std::lock_guard lock(state_->mutex);
    return state_->current();
}

void Defaults::set(std::string_view key, nlohmann::json value) {
    update([&](nlohmann::json& dict) { dict[std::string(key)] = std::move(value); });
}

void Defaults::remove(std::string_view key) {
    update([&](nlohmann::json& dict) { dict.erase(std::string(key)); });
}

void Defaults::update(const std::function<void(nlohmann::json& dictionary)>& change) {
    std::lock_guard lock(state_->mutex);
    createDirectories(state_->folder, 0700);
    const FileLock fileLock(state_->folder / (state_->domain + ".lock"));
    // Read afresh under the lock: another process may have written since our cache.
    Stamp stamp;
    nlohmann::json dict = readObject(state_->file(), stamp);
    nlohmann::json before = dict;
    change(dict);
    if (!dict.is_object()) {
        throw std::invalid_argument("defaults must stay a JSON object");
    }
    if (dict != before) {
        writeFileAtomically(state_->file(), prettyJson(dict) + "\n", 0600);
        struct stat st {};
        state_->stamp = ::stat(state_->file().c_str(), &st) == 0 ? stampOf(st) : Stamp{};
    } else {
        state_->stamp = stamp;
    }
    state_->cache = std::move(dict);
    state_->loaded = true;
    // The flock goes with fileLock.
}

} // namespace quillfen::platform
