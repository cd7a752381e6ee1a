#include "platform/Desktop/Defaults.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/AtomicFile.hpp"
#include "platform/Desktop/Log.hpp"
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

// The domain file as read: its object, or why it could not be read.
struct Loaded {
    nlohmann::json object = nlohmann::json::object();
    std::optional<std::string> problem;
};

// Reads the domain file; a missing file is an empty object. One that cannot be used
// (unreadable, too large, not a regular file so a FIFO never blocks the reader, not a
// JSON object, nested too deeply) reads as empty too, with the reason.
Loaded readObject(const fs::path& path) {
    auto file = RegularFile::load(path, maxFileSize);
    if (!file) {
        if (file.failure == RegularFile::Failure::missing) {
            return {};
        }
        return {.object = nlohmann::json::object(), .problem = file.reason(maxFileSize)};
    }
    const auto& text = file.contents->data;
    // An empty file holds nothing to lose.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return {};
    }
    try {
        auto json = parseJson(text);
        if (!json.is_object()) {
            return {.object = nlohmann::json::object(), .problem = "not a JSON object"};
        }
        return {.object = std::move(json), .problem = std::nullopt};
    } catch (const JsonSyntaxError& error) {
        return {.object = nlohmann::json::object(), .problem = error.what()};
    }
}

Stamp currentStamp(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? stampOf(st) : Stamp{};
}

// A value the caller built must stay as shallow as what is read.
void checkDepth(const nlohmann::json& value) {
    if (nestedDeeperThan(value, maxJsonDepth)) {
        throw std::invalid_argument("defaults nested more than " + std::to_string(maxJsonDepth) + " levels deep");
    }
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
    std::optional<std::string> problem;
    // What remember() could not write, read before the file.
    nlohmann::json unsaved = nlohmann::json::object();

    fs::path file() const { return folder / (domain + ".json"); }

    // The current object, re-read only when the file's stamp changed. Caller holds mutex.
    const nlohmann::json& current() {
        const fs::path path = file();
        // Taken before the read: a change made meanwhile is read again next time.
        const Stamp now = currentStamp(path);
        if (!loaded || !(now == stamp)) {
            auto read = readObject(path);
            cache = std::move(read.object);
            problem = std::move(read.problem);
            stamp = now;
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
    if (auto kept = state_->unsaved.find(key); kept != state_->unsaved.end()) {
        return *kept;
    }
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
    nlohmann::json dict = state_->current();
    dict.update(state_->unsaved);
    return dict;
}

std::optional<std::string> Defaults::problem() const {
    std::lock_guard lock(state_->mutex);
    state_->current();
    if (!state_->problem) {
        return std::nullopt;
    }
    return unreadableMessage(state_->file(), *state_->problem);
}

std::string Defaults::unreadableMessage(const fs::path& file, std::string_view reason) {
    return file.string() + " cannot be read (" + std::string(reason) +
           "): it is left as it is and no setting is saved until it is fixed or removed";
}

void Defaults::set(std::string_view key, nlohmann::json value) {
    update([&](nlohmann::json& dict) { dict[std::string(key)] = std::move(value); });
}

void Defaults::remember(std::string_view key, nlohmann::json value) noexcept {
    try {
        set(key, value);
        std::lock_guard lock(state_->mutex);
        state_->unsaved.erase(std::string(key));
    } catch (const std::exception& error) {
        try {
            Log("dev.quillfen", "settings").error("{} not saved: {}", key, error.what());
            std::lock_guard lock(state_->mutex);
            state_->unsaved[std::string(key)] = std::move(value);
        } catch (...) {
            // Nothing left to do without memory.
        }
    }
}

void Defaults::remove(std::string_view key) {
    update([&](nlohmann::json& dict) { dict.erase(std::string(key)); });
}

void Defaults::update(const std::function<void(nlohmann::json& dictionary)>& change) {
    std::lock_guard lock(state_->mutex);
    createDirectories(state_->folder, 0700);
    const FileLock fileLock(state_->folder / (state_->domain + ".lock"));
    // Read afresh under the lock: another process may have written since our cache.
    const fs::path path = state_->file();
    const Stamp stamp = currentStamp(path);
    Loaded read = readObject(path);
    if (read.problem) {
        // Writing would replace whatever the user keeps there with our few keys.
        throw DefaultsError(unreadableMessage(path, *read.problem));
    }
    // The file's own text tells whether the change changed anything: no second tree.
    nlohmann::json dict = std::move(read.object);
    const std::string before = prettyJson(dict);
    change(dict);
    if (!dict.is_object()) {
        throw std::invalid_argument("defaults must stay a JSON object");
    }
    checkDepth(dict);
    std::string after = prettyJson(dict);
    if (after != before) {
        // Through a link, as the user's other files are: a store kept in a dotfiles
        // folder stays there.
        writeFileAtomically(resolveLinks(path), after + "\n", 0600);
        state_->stamp = currentStamp(path);
    } else {
        state_->stamp = stamp;
    }
    state_->cache = std::move(dict);
    state_->problem.reset();
    state_->loaded = true;
    // The flock goes with fileLock.
}

} // namespace quillfen::platform
