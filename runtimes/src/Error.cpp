/*
 * Builds the installer's error values and their text. A factory sets the kind and cause, plus a
 * number or code where the kind has one; callers then stack context on top while the error travels
 * up. longText joins the chain, and what keeps that text until another context is added.
 */
#include "runtimes/src/Error.hpp"

#include <cstring>
#include <fmt/format.h>

namespace quillfen::runtimes {

Error Error::message(std::string text) { return Error(ErrorKind::Message, std::move(text)); }

// On Linux, error 2 reads "No such file or directory (os error 2)". The number shares one field
// with HTTP statuses and client failures, so kind() tells which of them it is.
Error Error::io(int errnum) {
    Error e(ErrorKind::Io, fmt::format("{} (os error {})", std::strerror(errnum), errnum));
    e.number_ = errnum;
    return e;
}

Error Error::ioText(std::string text) { return Error(ErrorKind::Io, std::move(text)); }

Error Error::client(int failure, std::string text) {
    Error e(ErrorKind::Client, std::move(text));
    e.number_ = failure;
    return e;
}

Error Error::utf8(std::string detail) { return Error(ErrorKind::Utf8, std::move(detail)); }
Error Error::decode(std::string detail) { return Error(ErrorKind::Decode, std::move(detail)); }

Error Error::httpStatus(int status) {
    Error e(ErrorKind::HttpStatus, fmt::format("HTTP {}", status));
    e.number_ = status;
    return e;
}

Error Error::coded(std::string text, std::string code) {
    Error e(ErrorKind::Coded, std::move(text));
    e.code_ = std::move(code);
    return e;
}

Error& Error::addContext(std::string context) {
    // Stored innermost first so adding is cheap; printed reversed.
    contexts_.push_back(std::move(context));
    // Drops the cached text, which would lack the new link. Pointers from an earlier what() must
    // not be used after this.
    what_.clear();
    return *this;
}

// With the cause "HTTP 404" and the contexts "fetch index", then "install go", the result is
// "install go: fetch index: HTTP 404".
std::string Error::longText() const {
    std::string out;
    for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) {
        out += *it;
        out += ": ";
    }
    out += cause_;
    return out;
}

const char* Error::what() const noexcept {
    // Building the text allocates and may throw, which would end the program in a noexcept
    // function, so a fixed string stands in.
    try {
        if (what_.empty()) {
            what_ = longText();
        }
    } catch (...) {
        return "error";
    }
    return what_.c_str();
}

namespace errors {

// Takes the error by value, so an lvalue passed in keeps its own chain unchanged.
Error withContext(Error error, std::string message) {
    error.addContext(std::move(message));
    return error;
}

Error ioErrorWithContext(int errnum, std::string message) {
    return withContext(Error::io(errnum), std::move(message));
}

Error utf8ErrorWithContext(std::string detail, std::string message) {
    return withContext(Error::utf8(std::move(detail)), std::move(message));
}

std::optional<std::string> error_code(const Error& error) {
    // The cause is the only link that can carry a code; contexts above it do not hide it.
    if (error.kind() == ErrorKind::Coded) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace errors

void throwIo(std::string context, int errnum) { throw errors::ioErrorWithContext(errnum, std::move(context)); }

} // namespace quillfen::runtimes
