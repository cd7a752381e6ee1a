#pragma once
#include <stdexcept>
#include <string>

namespace quillfen::platform {

// An error that is one message text: what() is both its description and what the
// user sees. The modules' errors meant for the user derive from it.
class MessageError : public std::runtime_error {
public:
    explicit MessageError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace quillfen::platform
