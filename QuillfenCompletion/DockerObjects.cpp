/*
 * Keeps one cached list of suggestions per kind and refills it by asking the Docker daemon over a
 * unix socket. values hands out what the cache holds and, when that is stale, has refresh run the
 * fetch on a detached thread. There socketPath picks the socket, get sends the request, and
 * parseResponse and parseBody turn the answer into records; these steps are static and touch no
 * shared state. The cache, the in-flight set and the closing flag are shared between threads under
 * mutex_. The destructor blocks until running_ is back at zero, so a task can rely on the object
 * for as long as it runs.
 */
#include "QuillfenCompletion/DockerObjects.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "QuillfenCompletion/EngineText.hpp"
#include "platform/ByteCount.hpp"
#include "platform/Posix.hpp"
#include "platform/RegularFile.hpp"
#include "QuillfenCompletion/TextUtil.hpp"

namespace quillfen::completion {

namespace {

constexpr std::int64_t configLimit = 1'048'576;
constexpr std::size_t responseLimit = 8'388'608;
// With its terminating zero a path of this length takes 104 bytes, which fits in the 108 bytes
// that Linux gives sun_path.
constexpr std::size_t maxSocketPathBytes = 103;
constexpr auto freshFor = std::chrono::seconds(2);

using nlohmann::json;

// A missing, oversized or malformed file gives nullopt, so callers treat a broken configuration
// like an absent one. The false passed to parse makes bad JSON come back as a discarded value
// instead of an exception.
std::optional<json> readJsonFile(const std::string& path) {
    auto contents = platform::RegularFile::read(path, configLimit);
    if (!contents) {
        return std::nullopt;
    }
    json value = json::parse(contents->data, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// Returns at least one piece, even for empty input, so callers may use front() unchecked. The
// pieces point into s, which must outlive them, and the separator must not be empty or the search
// would never advance.
std::vector<std::string_view> split(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto at = s.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, at - start));
        start = at + separator.size();
    }
}

// Reads a whole hexadecimal number with an optional sign, so "1a" gives 1 * 16 + 10 = 26. Empty
// text, a lone sign, any other character or a value beyond 64 signed bits gives nullopt.
std::optional<std::int64_t> parseHex(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Tested before the multiplication, because signed overflow is undefined. It also keeps
        // the negation at the end in range.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 16) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

SuggestionInfo record(std::string name, std::optional<std::string> description) {
    SuggestionInfo info;
    info.names = {std::move(name)};
    info.description = std::move(description);
    info.priority = 50;
    return info;
}

// Joins the parts that have text with a middle dot, so "nginx" and "Up 2 hours" become one line,
// while a missing part leaves no stray separator. With no text at all there is no description.
std::optional<std::string> joinedDescription(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += " \u00B7 ";
        }
        out += part;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string textField(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    return it->get<std::string>();
}

// Counts Unicode scalars, not bytes, so the cut never falls inside a valid multi-byte sequence. A
// shorter string comes back whole.
std::string firstCharacters(const std::string& s, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < s.size(); ++n) {
        text::nextScalar(s, pos);
    }
    return s.substr(0, pos);
}

// pthread_setname_np refuses a longer name instead of shortening it, so the cut is made here and
// the thread shows as "dev.quillfen.co".
void nameThisThread() {
    // Linux keeps 15 bytes of a thread's name.
    ::pthread_setname_np(::pthread_self(), std::string("dev.quillfen.completion.docker").substr(0, 15).c_str());
}

} // namespace

// The lambda owns its copies of both strings, since it is called later on background threads.
DockerObjects::DockerObjects(std::string home, std::optional<std::string> runtimeDir)
    : DockerObjects(Fetch([home = std::move(home), runtimeDir = std::move(runtimeDir)](Kind kind) {
          return DockerObjects::fetch(kind, home, runtimeDir);
      })) {}

// Different kinds may be fetched at the same moment, so the given function must stand concurrent
// calls.
DockerObjects::DockerObjects(Fetch fetch) : fetch_(std::move(fetch)) {}

DockerObjects::~DockerObjects() {
    // Background fetches end within their deadline; wait so none outlives us.
    std::unique_lock lock(mutex_);
    // From here on values starts no new fetch, and a task that has yet to store its result skips
    // its callback. A callback already under way is waited for, because running_ drops only after
    // it returns. An onChange must therefore not destroy this object: the destructor would wait
    // for its own caller.
    closing_ = true;
    idle_.wait(lock, [this] { return running_ == 0; });
}

// Returns the held list even when it is stale, and an empty one before the first fetch has
// finished. onChange belongs to the refresh this call starts; if it starts none, the callback is
// dropped.
std::vector<SuggestionInfo> DockerObjects::values(Kind kind, Clock::time_point now, std::function<void()> onChange) {
    bool start = false;
    std::vector<SuggestionInfo> result;
    {
        std::lock_guard lock(mutex_);
        auto stamp = state_.fetched.find(kind);
        bool fresh = stamp != state_.fetched.end() && now - stamp->second <= freshFor;
        if (!fresh && !state_.inFlight.contains(kind) && !closing_) {
            // Both marks are set under the same lock as the test, before the thread exists. A
            // second caller then cannot start the same fetch, and the destructor already counts
            // this one.
            state_.inFlight.insert(kind);
            ++running_;
            start = true;
        }
        if (auto it = state_.values.find(kind); it != state_.values.end()) {
            result = it->second;
        }
    }
    // Started outside the lock, because refresh takes mutex_ itself when no thread can be created.
    if (start) {
        refresh(kind, std::move(onChange));
    }
    return result;
}

void DockerObjects::refresh(Kind kind, std::function<void()> onChange) {
    auto task = [this, kind, onChange = std::move(onChange)] {
        nameThisThread();
        // The slow part runs without the lock, so values can answer from the cache meanwhile.
        auto fetched = fetch_(kind);
        // A failed fetch counts as an empty list: names held from before are dropped, and the time
        // stamp below puts off the next attempt for the 2 seconds too.
        std::vector<SuggestionInfo> list = fetched ? std::move(*fetched) : std::vector<SuggestionInfo>{};
        bool changed;
        bool closing;
        {
            std::lock_guard lock(mutex_);
            state_.inFlight.erase(kind);
            state_.fetched[kind] = Clock::now();
            auto& stored = state_.values[kind];
            // For a kind never stored before, the entry was just created empty, so a first fetch
            // that finds nothing reports no change.
            changed = stored != list;
            stored = std::move(list);
            closing = closing_;
        }
        // Called with mutex_ released, so the callback may call values again without deadlock.
        if (changed && !closing && onChange) {
            onChange();
        }
        std::lock_guard lock(mutex_);
        // Last touch of the object. Notifying while the lock is held keeps the waiting destructor
        // from returning and destroying idle_ before notify_all is done.
        --running_;
        idle_.notify_all();
    };
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
        // No thread to fetch with: the kind stays unfetched and is retried later.
        std::lock_guard lock(mutex_);
        state_.inFlight.erase(kind);
        --running_;
        idle_.notify_all();
    }
}

// Any step without an answer ends the fetch with nullopt. A body that arrives but cannot be used
// gives an empty list instead.
std::optional<std::vector<SuggestionInfo>> DockerObjects::fetch(Kind kind, const std::string& home,
                                                                const std::optional<std::string>& runtimeDir) {
    auto socket = socketPath(home, runtimeDir);
    if (!socket) {
        return std::nullopt;
    }
    const char* path = kind == Kind::runningContainers ? "/containers/json"
                       : kind == Kind::allContainers   ? "/containers/json?all=1"
                                                       : "/images/json";
    auto body = get(path, *socket, 1.0);
    if (!body) {
        return std::nullopt;
    }
    return parseBody(kind, *body);
}

std::optional<std::string> DockerObjects::socketPath(const std::string& home,
                                                     const std::optional<std::string>& runtimeDir) {
    if (auto host = currentContextHost(home)) {
        static constexpr std::string_view scheme = "unix://";
        if (host->starts_with(scheme)) {
            std::string path = host->substr(scheme.size());
            if (isUsableSocket(path)) {
                return path;
            }
        }
        return std::nullopt;
    }
    std::filesystem::path base(home);
    // After the system daemon's socket, the one a rootless daemon makes in the session's
    // runtime folder.
    for (const std::string& candidate : {std::string("/var/run/docker.sock"),
                                         runtimeDir ? *runtimeDir + "/docker.sock" : std::string(),
                                         (base / ".docker/run/docker.sock").string(),
                                         (base / ".orbstack/run/docker.sock").string(),
                                         (base / ".colima/default/docker.sock").string()}) {
        if (!candidate.empty() && isUsableSocket(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Tells two cases apart for socketPath. nullopt means no context was singled out, so the usual
// sockets are tried; an empty string means the context was found but names no host, so nothing is
// tried.
std::optional<std::string> DockerObjects::currentContextHost(const std::string& home) {
    std::filesystem::path docker = std::filesystem::path(home) / ".docker";
    auto config = readJsonFile((docker / "config.json").string());
    if (!config || !config->is_object()) {
        return std::nullopt;
    }
    auto current = config->find("currentContext");
    if (current == config->end() || !current->is_string()) {
        return std::nullopt;
    }
    std::string context = current->get<std::string>();
    if (context.empty() || context == "default") {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(docker / "contexts/meta", error);
    if (error) {
        return std::nullopt;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        entries.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting first makes the cut to 256 keep the same entries on
    // each run.
    std::sort(entries.begin(), entries.end());
    if (entries.size() > 256) {
        entries.resize(256);
    }
    for (const auto& entry : entries) {
        auto meta = readJsonFile((docker / "contexts/meta" / entry / "meta.json").string());
        if (!meta || !meta->is_object()) {
            continue;
        }
        auto name = meta->find("Name");
        // The context is matched by the name inside meta.json, not by the folder's name.
        // Unreadable entries are passed over.
        if (name == meta->end() || !name->is_string() || name->get<std::string>() != context) {
            continue;
        }
        auto endpoints = meta->find("Endpoints");
        if (endpoints == meta->end() || !endpoints->is_object()) {
            return std::string();
        }
        auto dockerEndpoint = endpoints->find("docker");
        if (dockerEndpoint == endpoints->end() || !dockerEndpoint->is_object()) {
            return std::string();
        }
        auto host = dockerEndpoint->find("Host");
        if (host == dockerEndpoint->end() || !host->is_string()) {
            return std::string();
        }
        return host->get<std::string>();
    }
    return std::nullopt;
}

// stat follows symbolic links, so type and owner are those of the target. A socket that belongs
// neither to this user nor to root is refused.
bool DockerObjects::isUsableSocket(const std::string& path) {
    if (path.size() > maxSocketPathBytes) {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return false;
    }
    return info.st_uid == ::getuid() || info.st_uid == 0;
}

std::optional<std::string> DockerObjects::get(const std::string& path, const std::string& socket, double timeout) {
    using Steady = std::chrono::steady_clock;
    // The socket time limits below apply to each call separately, so a peer that sends a little at
    // a time could go on for long. The deadline, checked after each transfer, ends that; the
    // steady clock keeps it free of changes to the system time.
    auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(timeout));
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return std::nullopt;
    }
    // Linux has no SO_NOSIGPIPE: every send passes MSG_NOSIGNAL instead.
    timeval limit{};
    // Splits the seconds for timeval: 1.5 becomes 1 second and 500000 microseconds. A negative
    // timeout counts as zero.
    double whole = std::floor(std::max(timeout, 0.0));
    limit.tv_sec = static_cast<time_t>(whole);
    limit.tv_usec = static_cast<suseconds_t>((std::max(timeout, 0.0) - whole) * 1'000'000);
    if (limit.tv_sec == 0 && limit.tv_usec == 0) {
        limit.tv_usec = 1; // zero would mean "wait for ever"
    }
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Guards the memcpy below, as this method can be called with a path that isUsableSocket has
    // not seen.
    if (socket.size() > maxSocketPathBytes) {
        return std::nullopt;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket.size() + 1);
    int connected;
    do {
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        return std::nullopt;
    }
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer. The read
    // loop depends on that: it takes a recv of 0 as the end of the response.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: docker\r\nUser-Agent: Quillfen\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
        if (Steady::now() >= deadline) {
            return std::nullopt;
        }
    }
    std::string response;
    std::vector<char> buffer(65'536);
    while (true) {
        ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        response.append(buffer.data(), static_cast<std::size_t>(n));
        // Checked after appending, so the text can pass the limit by at most one buffer before it
        // is given up.
        if (Steady::now() >= deadline || response.size() > responseLimit) {
            return std::nullopt;
        }
    }
    fd.reset();
    return parseResponse(response);
}

std::optional<std::string> DockerObjects::parseResponse(std::string_view response) {
    auto end = response.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // Only ASCII is compared below, so other bytes need no decoding.
    std::string head = detail::lowerAscii(response.substr(0, end));
    auto lines = split(head, "\r\n");
    std::vector<std::string_view> status;
    // Empty pieces are skipped, so extra spaces do not shift the code: "http/1.0 200 ok" has "200"
    // as its second word. Other codes, even successful ones, give nullopt.
    for (auto piece : split(lines.front(), " ")) {
        if (!piece.empty()) {
            status.push_back(piece);
        }
    }
    if (status.size() < 2 || status[1] != "200") {
        return std::nullopt;
    }
    // Cut from the original response, not from the lowered head, so names keep their case. The 4
    // skips the blank line's CR LF CR LF.
    std::string_view body = response.substr(end + 4);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("transfer-encoding:") && lines[i].find("chunked") != std::string_view::npos) {
            return dechunk(body);
        }
    }
    return std::string(body);
}

// Each round reads a size line, then that many bytes. In "5\r\nhello\r\n0\r\n\r\n" the size line
// ends at 1, the data starts at 3, and the next round starts at 3 + 5 + 2 = 10, where the 0 ends
// the body.
std::optional<std::string> DockerObjects::dechunk(std::string_view body) {
    std::string result;
    std::size_t p = 0;
    const std::size_t length = body.size();
    while (p < length) {
        if (p == length - 1) {
            return std::nullopt;
        }
        auto crlf = body.find("\r\n", p);
        if (crlf == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view line = body.substr(p, crlf - p);
        std::string_view sizeText;
        // Anything after a semicolon is a chunk extension, so "1a;x=y" still means 26 bytes.
        for (auto piece : split(line, ";")) {
            if (!piece.empty()) {
                sizeText = piece;
                break;
            }
        }
        sizeText = detail::trimBlanks(sizeText);
        if (sizeText.empty()) {
            return std::nullopt;
        }
        auto size = parseHex(sizeText);
        if (!size || *size < 0) {
            return std::nullopt;
        }
        if (*size == 0) {
            return result;
        }
        std::size_t start = crlf + 2;
        auto count = static_cast<std::uint64_t>(*size);
        // Must come before substr, which would quietly shorten a cut-off chunk, and before the
        // cast to size_t, which may be narrower than the count.
        if (start > length || count > length - start) {
            return std::nullopt;
        }
        result.append(body.substr(start, static_cast<std::size_t>(count)));
        p = start + static_cast<std::size_t>(count) + 2;
    }
    return result;
}

std::vector<SuggestionInfo> DockerObjects::parseBody(Kind kind, std::string_view body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_array()) {
        return {};
    }
    // One element that is not an object rejects the whole list, before any record is built.
    for (const auto& element : value) {
        if (!element.is_object()) {
            return {};
        }
    }
    std::vector<SuggestionInfo> result;
    for (const auto& element : value) {
        if (kind == Kind::images) {
            auto infos = imageInfos(element);
            result.insert(result.end(), std::make_move_iterator(infos.begin()), std::make_move_iterator(infos.end()));
        } else if (auto info = containerInfo(element)) {
            result.push_back(std::move(*info));
        }
    }
    return result;
}

// Offers a container under its first usable name, with one leading slash removed, so "/web"
// becomes "web". A name that is not a string rules out the container.
std::optional<SuggestionInfo> DockerObjects::containerInfo(const json& container) {
    auto names = container.find("Names");
    if (names == container.end() || !names->is_array()) {
        return std::nullopt;
    }
    for (const auto& entry : *names) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
    }
    for (const auto& entry : *names) {
        std::string name = entry.get<std::string>();
        if (name.starts_with("/")) {
            name.erase(0, 1);
        }
        if (!name.empty() && isPlainName(name)) {
            return record(std::move(name), joinedDescription({textField(container, "Image"), textField(container, "Status")}));
        }
    }
    return std::nullopt;
}

// Gives one record per usable tag, all with the same description, or a single record under the
// short id when no tag is usable.
std::vector<SuggestionInfo> DockerObjects::imageInfos(const json& image) {
    std::string id = textField(image, "Id");
    for (auto at = id.find("sha256:"); at != std::string::npos; at = id.find("sha256:", at)) {
        id.erase(at, 7);
    }
    // "sha256:0123456789abcdef" ends up as "0123456789ab".
    id = firstCharacters(id, 12);
    std::string size;
    if (auto it = image.find("Size"); it != image.end() && it->is_number()) {
        long long bytes;
        // Asked first, because is_number_integer is also true for unsigned values. Sizes above the
        // signed range are clamped to its maximum.
        if (it->is_number_unsigned()) {
            bytes = static_cast<long long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<long long>::max()));
        } else if (it->is_number_integer()) {
            bytes = it->get<long long>();
        } else {
            double d = it->get<double>();
            // Converting a double outside the range of long long is undefined, so such values,
            // infinities and NaN count as 0.
            bytes = std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<long long>(d) : 0;
        }
        size = platform::formatByteCount(bytes);
    }
    std::vector<std::string> tags;
    if (auto it = image.find("RepoTags"); it != image.end() && it->is_array()) {
        bool allText = std::all_of(it->begin(), it->end(), [](const json& t) { return t.is_string(); });
        if (allText) {
            for (const auto& tag : *it) {
                std::string text = tag.get<std::string>();
                if (text != "<none>:<none>" && !text.empty() && isPlainName(text)) {
                    tags.push_back(std::move(text));
                }
            }
        }
    }
    std::vector<SuggestionInfo> result;
    if (!tags.empty()) {
        auto description = joinedDescription({id, size});
        for (auto& tag : tags) {
            result.push_back(record(std::move(tag), description));
        }
    } else if (!id.empty() && isPlainName(id)) {
        result.push_back(record(id, joinedDescription({"Untagged", size})));
    }
    return result;
}

// Refuses spaces, control characters and DEL. An empty name passes, so callers test for that
// themselves.
bool DockerObjects::isPlainName(std::string_view name) {
    // Every byte of a multi-byte UTF-8 sequence is above 127, so bytes test scalars here.
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 128 up would be negative and fall below 33, which would
        // refuse every non-ASCII name.
        auto b = static_cast<unsigned char>(c);
        return b < 33 || b == 127;
    });
}


} // namespace quillfen::completion
