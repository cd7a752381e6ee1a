/*
 * Asks Apple's download service whether a stored session may download, and turns the answer into a
 * Cookie header or an error. appleDownloadAccess builds one POST and lets http::withRetries run
 * exchange, which sends it, collects cookies and decodes the body into a Read. Statuses worth
 * another try leave exchange as exceptions, while other statuses travel on in the Read. judge then
 * runs once, outside the retries, and decides between a new sign-in, a plain failure and success.
 */
#include "runtimes/src/xcode/Access.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include "platform/Strings.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Release.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/xcode/Cookies.hpp"

namespace quillfen::runtimes::xcode {

namespace {

constexpr uint64_t kBodyLimit = 4ull * 1024 * 1024;
constexpr size_t kDecompressedLimit = 32ull * 1024 * 1024;

// Header values that fail this test are skipped by exchange as if absent. Tab passes, but CR, LF
// and bytes above 0x7E do not, whether char is signed or not.
bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// gzip bytes inflated, reading at most one byte past the limit.
std::string gunzip(std::string_view bytes) {
    z_stream stream{};
    // Adding 16 to MAX_WBITS makes zlib accept only a gzip wrapper, so raw deflate or zlib data
    // ends in the error below.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        throw errors::withContext(Error::ioText("the decompressor could not start"), "decompressing the answer");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            std::string why = stream.msg != nullptr ? stream.msg : "the data is not gzip";
            inflateEnd(&stream);
            throw errors::withContext(Error::ioText(why), "decompressing the answer");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        if (out.size() > kDecompressedLimit) {
            inflateEnd(&stream);
            throw Error::message(fmt::format("the answer decompresses to more than {} MiB", kDecompressedLimit >> 20));
        }
        // Z_OK with all input used and room left in the buffer means inflate wants bytes that do
        // not exist. Without this test a truncated stream would go round again and be reported as
        // not gzip. A full buffer proves nothing, as more output may be waiting, so the loop
        // continues.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw errors::withContext(Error::ioText("the compressed answer ends early"), "decompressing the answer");
        }
    }
    inflateEnd(&stream);
    return out;
}

struct Read {
    int status = 0;
    std::vector<std::string> cookies;
    std::string text;
};

// One exchange and the reading of its answer; retried statuses are status failures.
Read exchange(const HttpClient& client, const http::Request& request) {
    http::Response response = client.send(request, kBodyLimit);
    int status = response.status;
    // These must be thrown inside the retried call, because a returned Read counts as an answer. A
    // 404, for example, is returned and reaches judge.
    if (status == 408 || status == 429 || status >= 500) {
        throw http::statusError(status);
    }
    Read read{status, {}, {}};
    std::string encoding;
    for (const auto& [name, value] : response.headers) {
        // Names are compared in lower case only. Each Set-Cookie header adds an entry in arrival
        // order, while a later Content-Encoding replaces an earlier one.
        if (name == "set-cookie" && isPrintableAscii(value)) {
            read.cookies.push_back(value);
        } else if (name == "content-encoding" && isPrintableAscii(value)) {
            encoding = platform::lowerAscii(platform::trimmedWhiteSpace(value));
        }
    }
    std::string bytes;
    if (encoding.empty() || encoding == "identity") {
        bytes = std::move(response.body);
    } else if (encoding == "gzip" || encoding == "x-gzip") {
        bytes = gunzip(response.body);
    } else {
        throw Error::message(fmt::format("the answer came {}-encoded, which is not read here", encoding));
    }
    read.text = platform::repairUtf8(bytes);
    return read;
}

// The status is settled before the body is parsed, since a refusal or redirect need not carry
// JSON. Only a 200 with resultCode 0 gets as far as the Cookie header.
std::string judge(const Read& read, std::string_view session) {
    if (read.status == 401 || read.status == 403) {
        throw signInRequired("Apple did not accept the session");
    }
    if (read.status >= 300 && read.status <= 399) {
        throw signInRequired("Apple sent the session to its sign-in page");
    }
    if (read.status != 200) {
        throw Error::message(fmt::format("Apple's download service answered HTTP {}", read.status));
    }
    int64_t code = 0;
    std::optional<std::string> text;
    errors::context("reading Apple's download service answer", [&] {
        auto doc = json_read::parse(read.text);
        const auto& object = json_read::objectValue(doc, "struct Answer");
        const auto& value = json_read::required(object, "resultCode");
        // nlohmann stores large positive integers as unsigned, and get<int64_t> would wrap them.
        // So 9223372036854775808 is refused here, as is 0.0, which is a float and not an integer.
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
            throw Error::decode(fmt::format("invalid type: {}, expected i64", value.dump()));
        }
        code = value.get<int64_t>();
        auto user = json_read::optionalString(object, "userString");
        auto result = json_read::optionalString(object, "resultString");
        // userString wins whenever it is present, even if empty; resultString only fills in for a
        // missing one.
        text = user ? user : result;
    });
    if (code == 1100) {
        throw signInRequired("your Apple developer session has expired");
    }
    if (code != 0) {
        throw Error::message(fmt::format(
            "Apple's download service refused ({}): {} \u2014 sign in at {} and accept any new terms", code,
            text.value_or(""), config().appleAccountPage));
    }
    return downloadCookieHeader(session, read.cookies);
}

} // namespace

Error signInRequired(std::string_view message) {
    return Error::coded(fmt::format("{}: sign in to your Apple developer account in Quillfen (Settings \u2192 Runtimes "
                                    "\u2192 Xcode \u2192 Sign In), then try again",
                                    message),
                        "apple-sign-in-required");
}

std::string appleDownloadAccess(const HttpClient& client, std::string_view session) {
    http::Request request;
    request.method = "POST";
    request.url = "https://" + config().appleServicesHost + "/services-account/QH65B2/downloadws/listDownloads.action";
    request.accept = "application/json";
    request.headers = {"Accept-Encoding: gzip", "Cookie: " + std::string(session)};
    // Redirects are not followed, so that a 3xx status can reach judge, which reads it as a
    // session that is no longer accepted.
    request.maxRedirects = 0;
    Read read = errors::context("asking Apple for download access", [&] {
        return http::withRetries(client, request.url, [&] { return exchange(client, request); });
    });
    return judge(read, session);
}

} // namespace quillfen::runtimes::xcode
