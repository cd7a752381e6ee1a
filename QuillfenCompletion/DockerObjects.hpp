#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

// Names of the user's Docker containers and images, read from the Docker Engine API
// over its local unix socket. Answers come at once from a cache; a refresh runs in
// the background and reports a changed list through the caller's callback.
class DockerObjects {
public:
    enum class Kind { runningContainers, allContainers, images };
    using Clock = std::chrono::system_clock;
    using Fetch = std::function<std::optional<std::vector<SuggestionInfo>>(Kind)>;

    // runtimeDir: XDG_RUNTIME_DIR, where a rootless daemon listens.
    explicit DockerObjects(std::string home, std::optional<std::string> runtimeDir = std::nullopt);
    explicit DockerObjects(Fetch fetch);
    ~DockerObjects();
    DockerObjects(const DockerObjects&) = delete;
    DockerObjects& operator=(const DockerObjects&) = delete;

    // The cached names of a kind; starts a background refresh when they are older
    // than 2 seconds and none is running. Never waits for Docker.
    std::vector<SuggestionInfo> values(Kind kind, Clock::time_point now, std::function<void()> onChange);

    // One blocking fetch: the configuration files, then one request within 1 second.
    static std::optional<std::vector<SuggestionInfo>> fetch(Kind kind, const std::string& home,
                                                            const std::optional<std::string>& runtimeDir = std::nullopt);

    // The parts of a fetch, public for tests.
    static std::optional<std::string> socketPath(const std::string& home,
                                                 const std::optional<std::string>& runtimeDir = std::nullopt);
    static std::optional<std::string> currentContextHost(const std::string& home);
    static bool isUsableSocket(const std::string& path);
    static std::optional<std::string> get(const std::string& path, const std::string& socket, double timeout);
    static std::optional<std::string> parseResponse(std::string_view response);
    static std::optional<std::string> dechunk(std::string_view body);
    static std::optional<SuggestionInfo> containerInfo(const nlohmann::json& container);
    static std::vector<SuggestionInfo> imageInfos(const nlohmann::json& image);
    // A response body as records; a body that is not a JSON array gives none.
    static std::vector<SuggestionInfo> parseBody(Kind kind, std::string_view body);
    static bool isPlainName(std::string_view name);

private:
    struct State {
        std::map<Kind, std::vector<SuggestionInfo>> values;
        std::map<Kind, Clock::time_point> fetched;
        std::set<Kind> inFlight;
    };

    void refresh(Kind kind, std::function<void()> onChange);

    Fetch fetch_;
    std::mutex mutex_;
    std::condition_variable idle_;
    State state_;
    int running_ = 0;
    bool closing_ = false;
};

} // namespace quillfen::completion
