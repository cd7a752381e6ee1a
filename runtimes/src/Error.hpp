#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SystemError.hpp"

namespace quillfen::runtimes {

// What the innermost cause of an error chain is.
enum class ErrorKind {
    Message,    // a message-only error
    Io,         // an operating-system error number
    Utf8,       // bytes that are not UTF-8
    Decode,     // a parser's decoding error
    HttpStatus, // an HTTP answer whose status is not a success
    Coded,      // carries a machine code for the app
    Client,     // the HTTPS client's own failure (see http::ClientFailure)
};

// The installer's one error value: a chain of context messages (outermost first)
// over one cause. Thrown by every fallible operation; callers add context as it
// travels up and main prints it once.
class Error : public std::exception {
public:
    static Error message(std::string text);
    static Error io(int errnum);
    // An I/O failure that has no errno of its own ("download ended early").
    static Error ioText(std::string text);
    // The HTTPS client's own failure; failure is an http::ClientFailure value.
    static Error client(int failure, std::string text);
    static Error utf8(std::string detail);
    static Error decode(std::string detail);
    static Error httpStatus(int status);
    static Error coded(std::string text, std::string code);

    ErrorKind kind() const { return kind_; }
    int errnum() const { return number_; }
    int httpStatusCode() const { return number_; }
    int clientFailure() const { return number_; }
    const std::optional<std::string>& code() const { return code_; }

    // Context messages, innermost first (the order they were added in).
    const std::vector<std::string>& contexts() const { return contexts_; }
    // The innermost cause's own message.
    const std::string& causeMessage() const { return cause_; }

    // Puts a new outermost context link over the chain.
    Error& addContext(std::string context);

    // The long form: every link's message joined by ": ".
    std::string longText() const;
    const char* what() const noexcept override;

private:
    Error(ErrorKind kind, std::string cause) : kind_(kind), cause_(std::move(cause)) {}

    ErrorKind kind_;
    std::string cause_;
    int number_ = 0;
    std::optional<std::string> code_;
    std::vector<std::string> contexts_;
    mutable std::string what_;
};

namespace errors {

Error withContext(Error error, std::string message);
Error ioErrorWithContext(int errnum, std::string message);
Error utf8ErrorWithContext(std::string detail, std::string message);

// The code of the first CodedError in the chain, or none.
std::optional<std::string> error_code(const Error& error);

// Runs f; an Error it throws gets the context message on top.
template <class F>
auto context(std::string_view message, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (Error& e) {
        e.addContext(std::string(message));
        throw;
    }
}

// Runs f; a platform SystemError it throws becomes the I/O error under "<operation> <path>".
template <class F>
auto fromPlatform(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const platform::SystemError& e) {
        Error error = Error::io(e.error());
        error.addContext(e.operation() + " " + e.path());
        throw error;
    }
}

} // namespace errors

// Throws the I/O error of errno under a context message.
[[noreturn]] void throwIo(std::string context, int errnum);

} // namespace quillfen::runtimes
