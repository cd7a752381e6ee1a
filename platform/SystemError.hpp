#pragma once
#include <cerrno>
#include <string>
#include <system_error>

namespace quillfen::platform {

// A failed system call: the operation and the path it worked on, with errno.
// what() reads "<operation> <path>: <strerror>".
class SystemError : public std::system_error {
public:
    SystemError(std::string operation, std::string path, int error)
        : std::system_error(error, std::generic_category(), operation + " " + path),
          operation_(std::move(operation)), path_(std::move(path)) {}

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int error() const { return code().value(); }

private:
    std::string operation_;
    std::string path_;
};

[[noreturn]] inline void throwSystemError(std::string operation, std::string path, int error = errno) {
    throw SystemError(std::move(operation), std::move(path), error);
}

} // namespace quillfen::platform
