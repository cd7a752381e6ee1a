/*
 * Carries out HTTPS requests through a libcurl loaded at run time, and builds whole-body, JSON and
 * hashed file downloads on top. Each request borrows a curl handle from a small pool, runs with an
 * Exchange on the stack that the C callbacks fill in, and gives the handle back whether it
 * succeeds or throws. The head of the final answer reaches the caller before the first body chunk,
 * so a status can be refused before anything is stored. Exceptions thrown by the caller's
 * callbacks are parked in the Exchange and rethrown once libcurl has returned. Functions ending in
 * Once make a single attempt; their counterparts run them through withRetries.
 */
#include "runtimes/src/http/HttpClient.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <curl/curl.h>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <thread>
#include <unistd.h>

#include "platform/Posix.hpp"
#include "runtimes/src/Out.hpp"
#include "runtimes/src/SharedLibrary.hpp"
#include "runtimes/src/Store.hpp"
#include "platform/Utf8.hpp"

namespace quillfen::runtimes {

namespace {

constexpr const char* kUserAgent = "quillfen-runtimes/0.1.0";
constexpr long kBufferSize = 128 * 1024;
// Applies to each answer separately, since the count restarts at every status line. A head of
// exactly 65536 bytes still passes.
constexpr size_t kHeadLimit = 64 * 1024;

// The part of libcurl the client uses, loaded when the first client is made.
struct CurlApi {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

// The function-local statics make loading and curl_global_init happen once, even when several
// threads make their first client together. The library object is static too, so the bound
// pointers stay valid.
const CurlApi& curlApi() {
    static const CurlApi api = [] {
        static const SharedLibrary library(QUILLFEN_CURL_SONAME);
        CurlApi a;
        library.bind(a.globalInit, "curl_global_init");
        library.bind(a.easyInit, "curl_easy_init");
        library.bind(a.easyReset, "curl_easy_reset");
        library.bind(a.easySetopt, "curl_easy_setopt");
        library.bind(a.easyPerform, "curl_easy_perform");
        library.bind(a.easyGetinfo, "curl_easy_getinfo");
        library.bind(a.easyStrerror, "curl_easy_strerror");
        library.bind(a.easyCleanup, "curl_easy_cleanup");
        library.bind(a.slistAppend, "curl_slist_append");
        library.bind(a.slistFreeAll, "curl_slist_free_all");
        // Must come before any easy handle is made, and curl_global_init should not run
        // concurrently with other libcurl calls, so it belongs inside the guarded initializer.
        a.globalInit(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

using Clock = std::chrono::steady_clock;

// State of one exchange, reached from libcurl's callbacks.
struct Exchange {
    CURL* curl = nullptr;
    const std::function<void(const http::Head&)>* onHead = nullptr;
    const std::function<void(std::string_view)>* onChunk = nullptr;
    // An exception from a caller's callback, kept here because it must not unwind through
    // libcurl's C frames. perform rethrows it.
    std::exception_ptr failure;
    // Set just before onHead runs, so the head is handed over at most once even if onHead throws.
    bool headDelivered = false;
    bool awaitingHead = true;
    // The request is out: connecting has a limit of its own.
    bool sent = false;
    Clock::time_point headClock = Clock::now();
    std::chrono::milliseconds headLimit{0};
    size_t headBytes = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // This flag and the cancelled and headTooBig flags record why a callback aborted. libcurl
    // itself reports only a general write or abort error, so translate looks at them first.
    bool headTimedOut = false;
    const std::stop_token* stop = nullptr;
    bool cancelled = false;
    bool headTooBig = false;
    // The latest answer is a redirect: a 3xx status with a Location header.
    int answerStatus = 0;
    bool answerHasLocation = false;
    bool redirecting() const { return answerStatus >= 300 && answerStatus < 400 && answerHasLocation; }
    // Timed out in the body before the whole exchange's limit: the low-speed rule ended
    // it (a connection or head that takes too long has limits of its own).
    Clock::time_point started = Clock::now();
    std::chrono::milliseconds wholeLimit{0};
    // libcurl uses one timeout code for both cases. With a whole limit of 600 s, a body cut off
    // after 90 s stalled, while one cut off at 600 s ran out of time.
    bool stalled() const { return headDelivered && Clock::now() - started < wholeLimit; }

    // Runs on the first body bytes, or after the transfer when the body is empty. By then
    // redirects have been followed, so status and headers belong to the final answer.
    void deliverHead() {
        headDelivered = true;
        http::Head head;
        long status = 0;
        curlApi().easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        // libcurl gives -1 when the length is unknown, and content_length then stays empty. A real
        // length of 0 is passed on as 0.
        curl_off_t length = -1;
        curlApi().easyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0) {
            head.content_length = static_cast<uint64_t>(length);
        }
        head.headers = std::move(headers);
        (*onHead)(head);
    }
};

// libcurl calls this once for each header line, including the status line and the closing blank
// line, and for every answer in a chain of redirects.
size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or a 100 Continue): its head gets its own time.
        exchange->awaitingHead = true;
        exchange->headClock = Clock::now();
        exchange->headBytes = 0;
        // Headers of an earlier answer are dropped, so the caller sees only those of the last one.
        exchange->headers.clear();
        exchange->answerStatus = 0;
        if (size_t space = line.find(' '); space != std::string_view::npos) {
            // In "HTTP/1.1 302 Found" the first space is at index 8, and from_chars reads 302 and
            // stops at the next space. If no number follows, the status stays 0.
            std::from_chars(line.data() + space + 1, line.data() + line.size(), exchange->answerStatus);
        }
        exchange->answerHasLocation = false;
    }
    exchange->headBytes += n;
    if (exchange->headBytes > kHeadLimit) {
        exchange->headTooBig = true;
        // Returning a count other than n makes libcurl abort the transfer.
        return 0;
    }
    // The blank line closes the head, which stops the head clock from running on into the body.
    if (line == "\r\n" || line == "\n") {
        exchange->awaitingHead = false;
        return n;
    }
    size_t colon = line.find(':');
    // A status line may have a colon in its reason phrase, so it is kept from being read as a
    // header.
    if (colon != std::string_view::npos && !line.starts_with("HTTP/")) {
        std::string name(line.substr(0, colon));
        // Header names are case-insensitive, so they are stored in lower case; Response::header
        // and the location test below rely on it.
        for (auto& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
            value.remove_suffix(1);
        }
        exchange->answerHasLocation = exchange->answerHasLocation || name == "location";
        exchange->headers.emplace_back(std::move(name), std::string(value));
    }
    return n;
}

// Deliver the head first, then the chunk. The catch-all matters: an exception leaving this
// function would pass through C code.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    size_t n = size * count;
    try {
        if (!exchange->headDelivered) {
            exchange->deliverHead();
        }
        (*exchange->onChunk)(std::string_view(data, n));
    } catch (...) {
        exchange->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// libcurl calls this regularly, even when no data moves, so both cancelling and the head limit
// take effect during a silent wait. A nonzero return aborts the transfer.
int onTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->stop != nullptr && exchange->stop->stop_requested()) {
        exchange->cancelled = true;
        return 1;
    }
    // The wait for the head starts when the request goes out, not with the connection:
    // a TLS handshake, or loading the system's trust store on a busy machine, can take
    // longer than the head is given.
    if (!exchange->sent) {
        // The pre-transfer time stays 0 until the connection and its TLS handshake are done and
        // the request is about to go out.
        curl_off_t connected = 0;
        if (curlApi().easyGetinfo(exchange->curl, CURLINFO_PRETRANSFER_TIME_T, &connected) != CURLE_OK || connected <= 0) {
            return 0;
        }
        exchange->sent = true;
        exchange->headClock = Clock::now();
    }
    if (exchange->awaitingHead && Clock::now() - exchange->headClock > exchange->headLimit) {
        exchange->headTimedOut = true;
        return 1;
    }
    return 0;
}

Error clientError(http::ClientFailure failure, std::string text) {
    return Error::client(static_cast<int>(failure), std::move(text));
}

// Turns a failed transfer into an Error. The kind chosen here matters beyond the message, because
// isRetryable decides by it.
Error translate(CURLcode code, const Exchange& exchange, const char* detail) {
    using F = http::ClientFailure;
    // The error buffer usually says more than the general text for the code, but libcurl does not
    // fill it for every failure.
    std::string text = detail[0] != '\0' ? detail : curlApi().easyStrerror(code);
    if (exchange.headTimedOut) {
        return clientError(F::Timeout, "timed out waiting for the response head");
    }
    if (exchange.headTooBig) {
        return clientError(F::HeadTooBig, "the response head is larger than 64 KiB");
    }
    if (exchange.cancelled) {
        return clientError(F::Cancelled, "cancelled");
    }
    switch (code) {
    // Uses the same wording as the byte count check in downloadOnce, so a short body reads alike
    // whichever check finds it.
    case CURLE_PARTIAL_FILE: return Error::ioText("download ended early");
    case CURLE_OPERATION_TIMEDOUT:
        if (exchange.stalled()) {
            return clientError(F::Stalled, "stalled: " + text);
        }
        return clientError(F::Timeout, "timed out: " + text);
    case CURLE_COULDNT_CONNECT: return clientError(F::Connect, "connection failed: " + text);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM: return clientError(F::Io, "connection error: " + text);
    case CURLE_COULDNT_RESOLVE_HOST: return clientError(F::HostNotFound, "host not found: " + text);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return clientError(F::Proxy, "proxy failed: " + text);
    case CURLE_URL_MALFORMAT: return clientError(F::BadUrl, "bad URL: " + text);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // curl also says this of an answer that is not HTTP at all, such as the bytes a
        // previous answer sent past its Content-Length on a reused connection.
        if (exchange.redirecting()) {
            return clientError(F::HttpsOnly, "refusing a redirect to a non-HTTPS URL");
        }
        return clientError(F::Protocol, "protocol error: " + text);
    case CURLE_TOO_MANY_REDIRECTS: return clientError(F::TooManyRedirects, "too many redirects");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return clientError(F::Tls, "TLS failed: " + text);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: return clientError(F::Protocol, "protocol error: " + text);
    default: return clientError(F::Other, text);
    }
}

} // namespace

// Owns one easy handle along with its cached connections. The null check covers a Handle dropped
// because curl_easy_init failed.
struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl != nullptr) {
            curlApi().easyCleanup(curl);
        }
    }
};

namespace http {

// Failures that may pass by themselves. Bad TLS, an unknown host, a malformed URL or a cancelled
// request would only fail again, so they are not among them.
bool isTransient(ClientFailure failure) {
    switch (failure) {
    case ClientFailure::Io:
    case ClientFailure::Timeout:
    case ClientFailure::Connect:
    case ClientFailure::Stalled: return true;
    default: return false;
    }
}

// Gives the first match when a header is repeated. The name must be passed in lower case, since
// the stored names are lower case and the comparison is exact.
std::optional<std::string> Response::header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace http

std::unique_ptr<HttpClient> HttpClient::create(const platform::UserPaths& paths) {
    const Config& table = config();
    Options options;
    options.apiHost = table.githubApiHost;
    options.caFile = table.caFile;
    options.caPath = table.caPath;
    options.timing = table.timing;
    // A token that is not UTF-8 or only white space is no token; the value is sent untrimmed.
    if (auto token = paths.variable("GITHUB_TOKEN"); token && platform::isValidUtf8(*token)) {
        if (token->find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
            options.githubToken = *token;
        }
    }
    // The first variable that is set and not empty wins, in this order, and its proxy then serves
    // every request of the client.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        if (auto value = paths.variable(name); value && !value->empty()) {
            options.proxy = *value;
            break;
        }
    }
    return std::make_unique<HttpClient>(std::move(options));
}

// Loading libcurl here makes a missing library or symbol show up when the client is made, not at
// the first request.
HttpClient::HttpClient(Options options) : options_(std::move(options)) { curlApi(); }

// Defaulted here and not in the class, because destroying the idle handles needs the full
// definition of Handle.
HttpClient::~HttpClient() = default;

void HttpClient::pause(std::chrono::milliseconds duration) const {
    if (options_.sleep) {
        options_.sleep(duration);
    } else if (options_.stop.stop_possible()) {
        // A stop request ends the pause; the next attempt then stops at once.
        std::mutex mutex;
        // The mutex and the condition are local, so nobody else can notify them. The constant
        // false predicate ignores spurious wake-ups and leaves only the time limit and the stop
        // request.
        std::condition_variable_any wakeup;
        std::unique_lock lock(mutex);
        wakeup.wait_for(lock, options_.stop, duration, [] { return false; });
    } else {
        // sleep_for goes on after a signal for the time left.
        std::this_thread::sleep_for(duration);
    }
}

std::unique_ptr<HttpClient::Handle> HttpClient::borrow() const {
    {
        std::lock_guard lock(mutex_);
        // The handle returned last is taken first, as its connections are the most likely to be
        // still open.
        if (!idle_.empty()) {
            auto handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    // The lock is released by now, so creating a handle does not hold up other threads.
    auto handle = std::make_unique<Handle>();
    handle->curl = curlApi().easyInit();
    if (handle->curl == nullptr) {
        throw clientError(http::ClientFailure::Other, "could not start an HTTPS client");
    }
    return handle;
}

// A handle that finds the pool full is cleaned up, and its connections closed, when the parameter
// is destroyed.
void HttpClient::giveBack(std::unique_ptr<Handle> handle) const {
    std::lock_guard lock(mutex_);
    // At most ten idle handles, each with its own connections.
    if (idle_.size() < 10) {
        idle_.push_back(std::move(handle));
    }
}

// Runs one exchange and returns after the whole body went through onChunk. It does not judge the
// status: a 404 or 500 is a success here, and callers decide in onHead. Concurrent calls each use
// a handle and Exchange of their own.
void HttpClient::perform(const http::Request& request, const std::function<void(const http::Head&)>& onHead,
                         const std::function<void(std::string_view)>& onChunk) const {
    auto handle = borrow();
    CURL* curl = handle->curl;
    // Clears all options, among them the callback pointers into the previous call's stack, but
    // keeps live connections for reuse.
    curlApi().easyReset(curl);

    Exchange exchange;
    exchange.curl = curl;
    exchange.onHead = &onHead;
    exchange.onChunk = &onChunk;
    exchange.headLimit = options_.timing.head;
    exchange.wholeLimit = options_.timing.whole;
    exchange.stop = &options_.stop;

    curl_slist* headers = nullptr;
    auto addHeader = [&](const std::string& line) { headers = curlApi().slistAppend(headers, line.c_str()); };
    addHeader("Accept: " + request.accept);
    bool ownEncoding = false;
    for (const auto& line : request.headers) {
        ownEncoding = ownEncoding || line.starts_with("Accept-Encoding:");
        addHeader(line);
    }
    if (!ownEncoding) {
        // Bodies are hashed as published, so never compressed in transit.
        addHeader("Accept-Encoding: identity");
    }
    // No "Expect: 100-continue" wait beyond one second.
    curlApi().easySetopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);

    curlApi().easySetopt(curl, CURLOPT_URL, request.url.c_str());
    // Covers the first URL, while the next option covers redirects. A refused redirect ends in
    // CURLE_UNSUPPORTED_PROTOCOL, which translate tells apart by the last answer.
    curlApi().easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curlApi().easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // With no redirects allowed, a 3xx is handed to the caller as an ordinary answer. Otherwise
    // going past the limit fails with CURLE_TOO_MANY_REDIRECTS.
    curlApi().easySetopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curlApi().easySetopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curlApi().easySetopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curlApi().easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    // Spans the whole call, connecting and redirects included. Each retry calls perform again and
    // gets the full time anew.
    curlApi().easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timing.whole.count()));
    curlApi().easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.timing.connect.count()));
    curlApi().easySetopt(curl, CURLOPT_BUFFERSIZE, kBufferSize);
    curlApi().easySetopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kBufferSize);
    // Counted per handle, so a full pool of ten keeps at most 30 connections. The next option
    // stops reuse of those idle for more than 15 seconds.
    curlApi().easySetopt(curl, CURLOPT_MAXCONNECTS, 3L);
    curlApi().easySetopt(curl, CURLOPT_MAXAGE_CONN, 15L);
    // Keeps libcurl from using signals for its timeouts, which would not work with several
    // threads.
    curlApi().easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    curlApi().easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curlApi().easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trust comes from the configuration table only, never from the environment. With
    // neither named, libcurl's own store stays: setting both to none would trust nobody.
    if (!options_.caFile.empty() || !options_.caPath.empty()) {
        // Naming just one of the two switches the other off, so libcurl's built-in location does
        // not add to the configured trust.
        curlApi().easySetopt(curl, CURLOPT_CAINFO, options_.caFile.empty() ? nullptr : options_.caFile.c_str());
        curlApi().easySetopt(curl, CURLOPT_CAPATH, options_.caPath.empty() ? nullptr : options_.caPath.c_str());
    }
    if (options_.timing.slowBelow > 0) {
        // A body that trickles in is as good as stalled.
        curlApi().easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, options_.timing.slowBelow);
        curlApi().easySetopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.timing.slowFor.count()));
    }
    // The empty string turns proxies off explicitly. Leaving the option unset would let libcurl
    // look up proxy variables by its own rules.
    curlApi().easySetopt(curl, CURLOPT_PROXY, options_.proxy ? options_.proxy->c_str() : "");
    if (request.method == "POST") {
        curlApi().easySetopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy the body, which is fine because request outlives the transfer. The
        // explicit size lets the body contain zero bytes.
        curlApi().easySetopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curlApi().easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curlApi().easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curlApi().easySetopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curlApi().easySetopt(curl, CURLOPT_HEADERDATA, &exchange);
    curlApi().easySetopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curlApi().easySetopt(curl, CURLOPT_WRITEDATA, &exchange);
    curlApi().easySetopt(curl, CURLOPT_XFERINFOFUNCTION, onTransfer);
    curlApi().easySetopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // Without this libcurl would not call onTransfer, and neither cancelling nor the head limit
    // would work.
    curlApi().easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    char detail[CURL_ERROR_SIZE] = {0};
    curlApi().easySetopt(curl, CURLOPT_ERRORBUFFER, detail);

    CURLcode code = curlApi().easyPerform(curl);
    // The handle goes back to the pool, so it must not keep pointers to the freed list or to the
    // error buffer on this stack frame.
    curlApi().easySetopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curlApi().slistFreeAll(headers);
    curlApi().easySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    // Checked before the result code: after a callback threw, libcurl reports just a write error,
    // and the original exception says what went wrong.
    if (exchange.failure) {
        giveBack(std::move(handle));
        std::rethrow_exception(exchange.failure);
    }
    if (code != CURLE_OK) {
        Error error = translate(code, exchange, detail);
        giveBack(std::move(handle));
        throw error;
    }
    try {
        // With an empty body onBody is not called, so the head is delivered here. It must happen
        // before the handle is given back, because deliverHead asks it for the status and length.
        if (!exchange.headDelivered) {
            exchange.deliverHead();
        }
    } catch (...) {
        giveBack(std::move(handle));
        throw;
    }
    giveBack(std::move(handle));
}

// Collects the answer in memory whatever its status, in a single attempt.
http::Response HttpClient::send(const http::Request& request, uint64_t limit) const {
    http::Response response;
    std::string rawHeaders;
    auto onHead = [&](const http::Head& head) {
        response.status = head.status;
        response.headers = head.headers;
    };
    auto onChunk = [&](std::string_view chunk) {
        // Tested before appending, so the body never grows past the limit. With a limit of 100 and
        // 90 bytes held, a chunk of 10 fits and one of 11 throws.
        if (response.body.size() + chunk.size() > limit) {
            throw clientError(http::ClientFailure::BodyTooLarge,
                              fmt::format("the response body is larger than request limit: {}", limit));
        }
        response.body.append(chunk);
    };
    perform(request, onHead, onChunk);
    return response;
}

namespace http {

Error statusError(int status) { return Error::httpStatus(status); }

// 408 and 429 ask for a later try, and 5xx is the server's trouble. Other statuses, such as 403,
// would give the same answer again.
bool isRetryable(const Error& error) {
    switch (error.kind()) {
    case ErrorKind::HttpStatus: {
        int status = error.httpStatusCode();
        return status == 408 || status == 429 || status >= 500;
    }
    case ErrorKind::Client: return isTransient(static_cast<ClientFailure>(error.clientFailure()));
    case ErrorKind::Io: return true;
    default: return false;
    }
}

bool isGithubApi(const HttpClient& client, std::string_view url) {
    // The closing slash makes the whole host name match. Without it a longer host that merely
    // begins the same way would pass, and sendGet would send it the token.
    std::string prefix = "https://" + client.options().apiHost + "/";
    return url.starts_with(prefix);
}

std::string jsonAccept(const HttpClient& client, std::string_view url) {
    return isGithubApi(client, url) ? "application/vnd.github+json" : "application/json";
}

// Streams a successful answer to the callbacks and returns false for a 404, in which case neither
// of them is called. Other statuses outside 200 to 299 throw.
bool sendGet(const HttpClient& client, std::string_view url, std::string_view accept,
              const std::function<void(const Head&)>& onHead, const std::function<void(std::string_view)>& onChunk) {
    // libcurl would refuse the scheme as well; checking here gives a clear message with the URL
    // redacted.
    if (!url.starts_with("https://")) {
        throw Error::message("refusing a non-HTTPS URL: " + redactUrl(url));
    }
    Request request;
    request.url = std::string(url);
    request.accept = std::string(accept);
    // The token goes only to the configured API host, not to download hosts.
    if (client.options().githubToken && isGithubApi(client, url)) {
        request.headers.push_back("Authorization: Bearer " + *client.options().githubToken);
        request.headers.push_back("X-GitHub-Api-Version: 2022-11-28");
    }
    // A private type for leaving the transfer early. It travels through Exchange::failure like any
    // exception and is caught below, so it cannot be confused with a real error.
    struct NotFound {};
    auto judge = [&](const Head& head) {
        if (head.status == 404) {
            // Stop reading: the answer is dropped.
            throw NotFound{};
        }
        if (head.status < 200 || head.status > 299) {
            throw statusError(head.status);
        }
        onHead(head);
    };
    try {
        client.perform(request, judge, onChunk);
    } catch (const NotFound&) {
        return false;
    }
    return true;
}

namespace {

// One GET read whole under the 128 MiB limit; none for 404.
std::optional<std::string> readBody(const HttpClient& client, std::string_view url, std::string_view accept) {
    std::string body;
    auto onChunk = [&](std::string_view chunk) {
        // The same rule as in send: a body of exactly kBodyLimit passes, and one byte more throws.
        if (body.size() + chunk.size() > kBodyLimit) {
            throw clientError(ClientFailure::BodyTooLarge,
                              fmt::format("the response body is larger than request limit: {}", kBodyLimit));
        }
        body.append(chunk);
    };
    if (!sendGet(client, url, accept, [](const Head&) {}, onChunk)) {
        return std::nullopt;
    }
    return body;
}

} // namespace

// For JSON a 404 is an error, whereas getBytesOnce reports it as nullopt.
std::string getJsonTextOnce(const HttpClient& client, std::string_view url) {
    auto body = readBody(client, url, jsonAccept(client, url));
    if (!body) {
        throw Error::message("not found (404)");
    }
    return std::move(*body);
}

std::optional<std::string> getBytesOnce(const HttpClient& client, std::string_view url) {
    return readBody(client, url, "*/*");
}

// Each attempt starts with an empty body, so bytes from a broken attempt do not get into the
// result.
std::optional<std::string> getBytes(const HttpClient& client, std::string_view url) {
    return withRetries(client, url, [&] { return getBytesOnce(client, url); });
}

std::optional<std::string> getText(const HttpClient& client, std::string_view url) {
    return withRetries(client, url, [&]() -> std::optional<std::string> {
        auto body = getBytesOnce(client, url);
        if (body && !platform::isValidUtf8(*body)) {
            throw Error::utf8("stream did not contain valid UTF-8");
        }
        return body;
    });
}

std::string getJsonText(const HttpClient& client, std::string_view url) {
    return withRetries(client, url, [&] { return getJsonTextOnce(client, url); });
}

// Parsing happens after the retries, so a complete answer with malformed JSON is reported at once
// and not fetched again.
nlohmann::json getJson(const HttpClient& client, std::string_view url) {
    std::string body = getJsonText(client, url);
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        throw errors::withContext(Error::decode(e.what()), "reading the JSON from " + redactUrl(url));
    }
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed by hand.
        // EVP_MD_CTX_free accepts null, which covers a failed allocation.
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
        throw Error::message("could not start a SHA-256 computation");
    }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Stream::update(std::string_view bytes) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

// Ends the computation: call it once, and do not call update afterwards. The 32-byte digest gives
// 64 hex digits.
std::string Sha256Stream::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
    return util::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

namespace {

// Whole MiB, rounded down: a cap of 1572864 bytes reads as 1 MiB.
std::string capMessage(uint64_t cap) { return fmt::format("the download is larger than {} MiB", cap / 1048576); }

// One attempt of a download: the file is started again from nothing.
DownloadedFile downloadOnce(const HttpClient& client, std::string_view url, const std::filesystem::path& path,
                            uint64_t cap, const Progress& progress) {
    platform::UniqueFd fd;
    Sha256Stream sha;
    uint64_t count = 0;
    std::optional<uint64_t> announced;
    // Opens the file only after the status was accepted and the announced size fits, so a 404 or
    // an oversized download leaves an existing file untouched. O_TRUNC discards what an earlier
    // attempt wrote.
    auto onHead = [&](const Head& head) {
        announced = head.content_length;
        if (announced && *announced > cap) {
            throw Error::message(capMessage(cap));
        }
        int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (raw < 0) {
            throwIo("creating " + store::display(path), errno);
        }
        fd = platform::UniqueFd(raw);
    };
    auto onChunk = [&](std::string_view chunk) {
        // Take at most cap + 1 bytes: one byte over is enough to know.
        uint64_t allowed = cap + 1 - count;
        // With a cap of 100 and 95 bytes written, 6 are allowed. From a chunk of 20 those 6 are
        // written, the count becomes 101, and the check at the end throws.
        if (chunk.size() > allowed) {
            chunk = chunk.substr(0, allowed);
        }
        // Hashes the shortened chunk, so the digest covers the same bytes as the file.
        sha.update(chunk);
        // write may take only part of the chunk, so the loop goes on with the rest, and an
        // interrupted call is repeated.
        while (!chunk.empty()) {
            ssize_t n = ::write(fd.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw Error::io(errno);
            }
            if (n == 0) {
                throw Error::ioText("failed to write whole buffer");
            }
            chunk.remove_prefix(static_cast<size_t>(n));
            count += static_cast<uint64_t>(n);
        }
        progress(count, announced.has_value(), announced.value_or(0));
        if (count > cap) {
            throw Error::message(capMessage(cap));
        }
    };
    if (!sendGet(client, url, "application/octet-stream", onHead, onChunk)) {
        throw Error::message("the download is not published (404)");
    }
    // An empty but successful answer still gets here with the file open, because perform delivers
    // the head even without a body.
    if (announced && count != *announced) {
        throw Error::ioText("download ended early");
    }
    while (::fsync(fd.get()) != 0) {
        if (errno != EINTR) {
            throw Error::io(errno);
        }
    }
    return DownloadedFile{sha.finishHex(), count};
}

} // namespace

// Each attempt has its own hash and count, so the result describes just the attempt that
// succeeded. If all fail, the last partial file is left at the path.
DownloadedFile downloadToFile(const HttpClient& client, std::string_view url, const std::filesystem::path& path,
                                uint64_t cap, const Progress& progress) {
    return withRetries(client, url, [&] { return downloadOnce(client, url, path, cap, progress); });
}

// Keeps the unreserved URL characters and escapes every other byte, the slash too, so the text
// stays one segment: "a/b c" becomes "a%2Fb%20c". Text outside ASCII is escaped byte by byte.
std::string encodePathSegment(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

} // namespace http

namespace util {

std::string hexEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would give a negative index. Byte 0xAF splits
    // into 10 and 15 and gives "af".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

} // namespace util

} // namespace quillfen::runtimes
