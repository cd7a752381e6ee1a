#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/UserPaths.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::runtimes {

namespace http {

// Kinds of the client's own failures; the retry rule reads them.
enum class ClientFailure {
    Io,             // reading or writing the connection failed
    Timeout,        // any phase took too long
    Connect,        // no connection could be made
    Stalled,        // the body stopped arriving
    HostNotFound,
    BadUrl,
    Protocol,
    Tls,
    TooManyRedirects,
    HttpsOnly,      // a redirect hop to something other than HTTPS
    HeadTooBig,
    BodyTooLarge,
    Proxy,
    Cancelled,      // the client's stop token was triggered
    Other,
};

bool isTransient(ClientFailure failure);

// One request as the client sends it. Only GET and POST are needed.
struct Request {
    std::string method = "GET";
    std::string url;
    std::string accept = "*/*";
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // POST body
    long maxRedirects = 10;          // 0: a redirect answer comes back to the caller
};

// The head of an answer as it reaches the body reader.
struct Head {
    int status = 0;
    std::optional<uint64_t> content_length;
    // Names in lower case, in the order received (a name may repeat).
    std::vector<std::pair<std::string, std::string>> headers;
};

// A whole answer read into memory.
struct Response {
    int status = 0;
    // Header names in lower case, in the order received (a name may repeat).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> header(std::string_view lowerName) const;
};

} // namespace http

// The one HTTPS client of a run, safe to share between threads: each request borrows
// an idle connection handle from the pool and gives it back.
class HttpClient {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    struct Options {
        std::optional<std::string> githubToken;
        std::optional<std::string> proxy;
        std::string apiHost = "api.github.com";
        std::string caFile;
        std::string caPath;
        HttpTiming timing;
        Sleep sleep; // empty: the real clock
        // A stop request ends a running exchange within about a second.
        std::stop_token stop;
    };

    // The client of a run: the configuration table, GITHUB_TOKEN and the proxy variables.
    static std::unique_ptr<HttpClient> create(const platform::UserPaths& paths);
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    const Options& options() const { return options_; }
    void pause(std::chrono::milliseconds duration) const;

    // One exchange, streamed: onHead once the final answer's head is in (also for an
    // empty body), then onChunk per piece of body. A callback that throws ends the
    // exchange with its error. Transport failures are Error::client values.
    void perform(const http::Request& request, const std::function<void(const http::Head&)>& onHead,
                 const std::function<void(std::string_view)>& onChunk) const;
    // One exchange read whole, whatever its status; a body over limit is the client's
    // body-limit error.
    http::Response send(const http::Request& request, uint64_t limit) const;

private:
    struct Handle;
    std::unique_ptr<Handle> borrow() const;
    void giveBack(std::unique_ptr<Handle> handle) const;

    Options options_;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<Handle>> idle_;
};

// The result of a download.
struct DownloadedFile {
    std::string sha256;
    uint64_t size = 0;
};

namespace http {

// SHA-256 fed in pieces, as a download arrives.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void update(std::string_view bytes);
    // 64 lower-case hexadecimal digits.
    std::string finishHex();

private:
    void* context_;
};

using Progress = std::function<void(uint64_t done, bool totalKnown, uint64_t total)>;

inline constexpr uint64_t kBodyLimit = 128ull * 1024 * 1024;

// The error of a non-success status other than 404: "HTTP <status>".
Error statusError(int status);

// Whether an error is worth another attempt.
bool isRetryable(const Error& error);

// Runs attempt up to four times with the client's pauses; the final error gets
// "fetching <url>" on top.
template <class F>
auto withRetries(const HttpClient& client, std::string_view url, F&& attempt) -> decltype(attempt());

bool isGithubApi(const HttpClient& client, std::string_view url);
std::string jsonAccept(const HttpClient& client, std::string_view url);

// One GET, no retry: false for 404; the body goes to onChunk.
bool sendGet(const HttpClient& client, std::string_view url, std::string_view accept,
              const std::function<void(const Head&)>& onHead, const std::function<void(std::string_view)>& onChunk);

std::optional<std::string> getBytesOnce(const HttpClient& client, std::string_view url);
// A JSON document's bytes, asked for as JSON, without retry; 404 is "not found (404)".
std::string getJsonTextOnce(const HttpClient& client, std::string_view url);
std::optional<std::string> getBytes(const HttpClient& client, std::string_view url);
std::optional<std::string> getText(const HttpClient& client, std::string_view url);
nlohmann::json getJson(const HttpClient& client, std::string_view url);
// A JSON document's bytes, asked for as JSON, with retries; 404 is "not found (404)".
std::string getJsonText(const HttpClient& client, std::string_view url);

DownloadedFile downloadToFile(const HttpClient& client, std::string_view url, const std::filesystem::path& path,
                                uint64_t cap, const Progress& progress);

std::string encodePathSegment(std::string_view text);

} // namespace http

namespace util {
std::string hexEncode(std::string_view bytes);
} // namespace util

// ---- template definitions

template <class F>
auto http::withRetries(const HttpClient& client, std::string_view url, F&& attempt) -> decltype(attempt()) {
    const auto& pauses = client.options().timing.pauses;
    for (size_t number = 0;; ++number) {
        try {
            return attempt();
        } catch (Error& error) {
            if (number + 1 >= 4 || !isRetryable(error)) {
                error.addContext("fetching " + redactUrl(url));
                throw;
            }
        }
        client.pause(pauses[number]);
    }
}

} // namespace quillfen::runtimes
