/*
 * Downloads a large archive over HTTPS into a partial file and renames it once it is whole.
 * downloadXip gives back a finished file if there is one; otherwise it turns the stored session
 * into a cookie and makes one Attempt after another until one succeeds or the retries run out. An
 * Attempt takes the partial file's size as its offset, follows redirects itself, and lets judge
 * decide from the status whether to append, start over or stop. Progress passes from one attempt
 * to the next only through the partial file on disk.
 */
#include "runtimes/src/xcode/Download.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SecretStore.hpp"
#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Access.hpp"
#include "runtimes/src/xcode/Listing.hpp"
#include "runtimes/src/xcode/Session.hpp"

namespace quillfen::runtimes::xcode {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCap = 40ull * 1024 * 1024 * 1024;
constexpr int kMaxRetries = 5;
// Counts requests, not redirects: nine redirects are followed, and a redirect in the tenth answer
// ends the attempt.
constexpr int kChainLength = 10;

// The server will not continue from the partial archive: empty it and start again.
struct Restart {};

// A file that is missing or cannot be examined counts as 0 bytes, which makes an attempt ask for
// the whole archive without a Range header.
uint64_t fileSize(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::optional<std::string> header(const http::Head& head, std::string_view name) {
    for (const auto& [key, value] : head.headers) {
        // The comparison is exact. Callers pass lower-case names, so the client has to deliver the
        // header names in lower case.
        if (key == name) return value;
    }
    return std::nullopt;
}

// Gives nothing for empty, non-digit or overflowing text. The largest 64-bit value has 20 digits,
// and within that length the division finds a wrap-around: 18446744073709551616 wraps to 0, and 0
// / 10 is not the 1844674407370955161 read so far.
std::optional<uint64_t> number(std::string_view text) {
    text = platform::trimmedWhiteSpace(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t next = n * 10 + static_cast<uint64_t>(c - '0');
        if (next / 10 != n) return std::nullopt;
        n = next;
    }
    return n;
}

struct ContentRange {
    std::optional<uint64_t> start;
    std::optional<uint64_t> total;
};

ContentRange contentRange(const http::Head& head) {
    auto value = header(head, "content-range");
    if (!value || !isPrintableAscii(*value)) return {};
    std::string_view text = platform::trimmedWhiteSpace(*value);
    if (!text.starts_with("bytes ")) return {};
    text.remove_prefix(6);
    size_t slash = text.find('/');
    std::string_view range = text.substr(0, slash);
    std::string_view total = slash == std::string_view::npos ? std::string_view("*") : text.substr(slash + 1);
    return {number(range.substr(0, range.find('-'))), number(total)};
}

[[noreturn]] void tooLarge() {
    // The shift turns bytes into MiB, so the cap of 40 GiB is shown as 40960.
    throw Error::message(fmt::format("the download is larger than {} MiB", kCap >> 20));
}

void truncate(const fs::path& partial) {
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw Error::io(errno);
    ::close(fd);
}

// The next URL of a redirect chain, or the refusal.
std::string nextUrl(const std::string& current, const http::Head& head) {
    auto location = header(head, "location");
    if (!location || !isPrintableAscii(*location)) {
        throw Error::message("a redirect without a Location");
    }
    if (location->starts_with("https://")) {
        return *location;
    }
    if (location->starts_with("/") && !location->starts_with("//")) {
        std::string_view rest = std::string_view(current).substr(8);
        return "https://" + std::string(rest.substr(0, rest.find('/'))) + *location;
    }
    throw Error::message("refusing a redirect to " + http::redactUrl(*location));
}

// One try at the transfer. run is meant to be called once per object, because count_ and total_
// are not cleared at its start. The constructor's arguments are kept as references, so they must
// outlive the object.
class Attempt {
public:
    Attempt(const HttpClient& client, const std::string& version, const fs::path& partial, const std::string& cookie,
            ProgressReporter& reporter)
        : client_(client), version_(version), partial_(partial), cookie_(cookie), reporter_(reporter) {}
    ~Attempt() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Runs one attempt from the caller's URL; throws Restart or the attempt's failure.
    void run(const std::string& startUrl) {
        // Fixed for the whole run, even while the file grows, so that startSize can later show
        // whether this attempt added anything.
        offset_ = fileSize(partial_);
        std::string url = startUrl;
        for (int request = 1;; ++request) {
            if (!url.starts_with("https://")) {
                throw Error::message("refusing a non-HTTPS URL: " + http::redactUrl(url));
            }
            // Decided anew for each hop: the session cookie is a credential and goes only to URLs
            // that pass isSafeHttpsUrl. A redirect to another HTTPS host is followed without it.
            bool apple = isSafeHttpsUrl(url);
            if (apple) {
                std::string_view rest = std::string_view(url).substr(8);
                size_t slash = rest.find('/');
                // A redirect to such a path means the session was turned down. It is caught before
                // the request, or the page behind it would be fetched as if it were the archive.
                if (slash != std::string_view::npos && rest.substr(slash + 1).starts_with("unauthorized")) {
                    throw signInRequired(
                        "Apple did not accept the download (your session has expired or lacks access)");
                }
            }
            http::Request req;
            req.url = url;
            req.accept = "*/*";
            // The client must not follow redirects itself, or the next hop would miss the HTTPS
            // check and the cookie decision above.
            req.maxRedirects = 0;
            // Offsets and totals count bytes of the archive as stored on disk, so a compressed
            // body would make them wrong.
            req.headers.push_back("Accept-Encoding: identity");
            if (apple) req.headers.push_back("Cookie: " + cookie_);
            if (offset_ > 0) req.headers.push_back(fmt::format("Range: bytes={}-", offset_));
            std::optional<std::string> redirect;
            bool complete = false;
            client_.perform(
                req,
                [&](const http::Head& head) {
                    if (head.status >= 300 && head.status <= 399) {
                        redirect = nextUrl(url, head);
                        return;
                    }
                    complete = judge(head);
                },
                [&](std::string_view chunk) {
                    // The body of a redirect or of a 416 answer is not part of the archive and
                    // must not reach the partial file.
                    if (!redirect && !complete) write(chunk);
                });
            if (redirect) {
                if (request == kChainLength) throw Error::message("too many redirects");
                url = *redirect;
                continue;
            }
            finish(complete);
            return;
        }
    }

    uint64_t startSize() const { return offset_; }

private:
    // Opens the partial archive for the answer; true when it already holds the whole file.
    bool judge(const http::Head& head) {
        int status = head.status;
        // Thrown before the partial file is opened, so what it holds stays for the next attempt to
        // continue from.
        if (status == 408 || status == 429 || status >= 500) throw http::statusError(status);
        ContentRange range = contentRange(head);
        if (status == 200) {
            // A 200 carries the archive from its first byte, even when a range was asked for. The
            // file is therefore emptied; appending would leave the old bytes in front.
            fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                throw errors::ioErrorWithContext(errno, "creating " + store::display(partial_));
            }
            count_ = 0;
            total_ = head.content_length;
            if (total_ && *total_ > kCap) tooLarge();
            return false;
        }
        if (status == 206 && offset_ > 0) {
            // An answer without a readable start differs from the offset too, and so also leads to
            // a restart instead of bytes appended at the wrong place.
            if (range.start != offset_) throw Restart{};
            fd_ = ::open(partial_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd_ < 0) throw Error::io(errno);
            count_ = offset_;
            if (range.total) {
                total_ = range.total;
            } else if (head.content_length) {
                // The content length of a 206 covers only the rest: offset 300 and length 700 make
                // a total of 1000.
                total_ = offset_ + *head.content_length;
            }
            if (total_ && *total_ > kCap) tooLarge();
            return false;
        }
        if (status == 416 && offset_ > 0) {
            if (!range.start && range.total == offset_) {
                count_ = offset_;
                total_ = offset_;
                return true;
            }
            throw Restart{};
        }
        throw http::statusError(status);
    }

    void write(std::string_view chunk) {
        if (fd_ < 0) return;
        // One byte more than the cap is let through, so that finish can tell a body over the cap
        // from one that fills it exactly.
        if (count_ + chunk.size() > kCap + 1) {
            throw Error::ioText(fmt::format("the response body is larger than request limit: {}", kCap + 1));
        }
        while (!chunk.empty()) {
            ssize_t n = ::write(fd_, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw Error::io(errno);
            }
            // A write may take only part of the chunk. count_ follows what was really written.
            chunk.remove_prefix(static_cast<size_t>(n));
            count_ += static_cast<uint64_t>(n);
        }
        out::progress(reporter_, "xcode", version_, count_, total_);
    }

    void finish(bool complete) {
        if (complete) return;
        if (count_ > kCap) tooLarge();
        // Synced before downloadXip renames the file, so the finished name is not given to data
        // still waiting to be written.
        if (fd_ >= 0 && ::fsync(fd_) != 0) throw Error::io(errno);
        if (total_ && count_ != *total_) throw Error::ioText("download ended early");
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    const HttpClient& client_;
    const std::string& version_;
    const fs::path& partial_;
    const std::string& cookie_;
    ProgressReporter& reporter_;
    uint64_t offset_ = 0;
    uint64_t count_ = 0;
    std::optional<uint64_t> total_;
    int fd_ = -1;
};

bool refusedByApple(const Error& error) {
    return error.kind() == ErrorKind::HttpStatus && (error.httpStatusCode() == 401 || error.httpStatusCode() == 403);
}

} // namespace

fs::path downloadXip(const fs::path& cacheDir, const HttpClient& shared, const platform::SecretStore& store,
                      const std::string& version, const std::string& url, ProgressReporter& reporter) {
    const fs::path downloads = cacheDir / "xcode" / "downloads";
    std::error_code ec;
    fs::create_directories(downloads, ec);
    if (ec) throw Error::io(ec.value());
    const fs::path finished = downloads / ("Xcode-" + version + ".xip");
    const fs::path partial = downloads / ("Xcode-" + version + ".xip.part");
    struct stat st {};
    // Comes before the session is loaded, so a finished archive can be used without being signed
    // in. Only its existence as a regular file is tested here; the caller checks the signature.
    if (::stat(finished.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        out::info(reporter.json, "using the download from before: " + store::display(finished));
        return finished;
    }
    auto session = loadSession(store);
    if (!session) throw signInRequired("there is no Apple developer session");
    const std::string cookie = appleDownloadAccess(shared, *session);
    out::step(reporter.json, "xcode", version, "download", url);

    HttpClient::Options options = shared.options();
    options.timing.connect = std::chrono::seconds(30);
    options.timing.head = std::chrono::seconds(30);
    // Each attempt keeps the client's whole-request limit; one cut short resumes where it
    // stopped, so the limit also ends a stalled transfer.
    HttpClient client(options);
    // The client's second pause is the back-off's unit (one second as shipped).
    const auto unit = options.timing.pauses[1];
    const std::string shown = http::redactUrl(url);
    int retries = 0;
    for (;;) {
        // Declared outside the try block because the handler below still needs its startSize.
        Attempt attempt(client, version, partial, cookie, reporter);
        try {
            attempt.run(url);
            break;
        } catch (const Restart&) {
            // With an empty file the next attempt has offset 0, and judge throws Restart only for
            // an offset above 0, so two restarts cannot follow each other directly.
            truncate(partial);
            if (++retries > kMaxRetries) {
                throw Error::message(fmt::format("downloading {}: the server would not continue the download", shown));
            }
        } catch (Error& error) {
            if (errors::error_code(error) == std::optional<std::string>("apple-sign-in-required") &&
                error.contexts().empty()) {
                error.addContext("downloading " + shown);
                throw;
            }
            // Statuses 401 and 403 become the same sign-in error as a missing session and are not
            // retried.
            if (refusedByApple(error)) throw signInRequired("Apple refused the download");
            if (!http::isRetryable(error) || retries == kMaxRetries) {
                error.addContext("downloading " + shown);
                throw;
            }
            ++retries;
            // An attempt that added bytes clears the count, so the limit applies to failures in a
            // row without progress and a long download may be interrupted many times.
            if (fileSize(partial) > attempt.startSize()) {
                retries = 0;
                shared.pause(unit);
            } else {
                // retries is already raised here, so with a unit of one second the pauses are 2,
                // 4, 8, 16 and 16 seconds.
                shared.pause(std::min(unit * (1 << retries), unit * 16));
            }
        }
    }
    reporter.nextReportAt = 0;
    if (!reporter.json && reporter.showProgress) out::writeStderr("\n");
    // Both names are in one folder, so the rename is a single step, and a file under the finished
    // name is a download that ran to its end.
    fs::rename(partial, finished, ec);
    if (ec) throw Error::io(ec.value());
    return finished;
}

} // namespace quillfen::runtimes::xcode
