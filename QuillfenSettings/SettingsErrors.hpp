#pragma once
#include <stdexcept>
#include <string>

namespace quillfen::settings {

// A value that does not parse. `expected()` is worded to follow "expected ".
class ValueError : public std::invalid_argument {
public:
    explicit ValueError(std::string expected)
        : std::invalid_argument("expected " + expected), expected_(std::move(expected)) {}
    const std::string& expected() const noexcept { return expected_; }

private:
    std::string expected_;
};

// A change that was refused or failed; the message is a whole lower-case sentence.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace quillfen::settings
