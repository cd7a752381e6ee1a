#pragma once
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenSettings/StoreLock.hpp"

namespace quillfen::platform {
class Clock;
class ProcessRunner;
class UserPaths;
} // namespace quillfen::platform

namespace quillfen::tool {

using Words = std::vector<std::string>;

// Where a command's text goes: the process's standard streams in the tool, strings in
// tests.
class Output {
public:
    virtual ~Output() = default;
    // Writes the whole text at once: one write call per text on a descriptor, so every
    // line reaches a pipe as soon as it is printed.
    virtual void write(std::string_view text) = 0;
};

class FdOutput : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(std::string_view text) override;

private:
    int fd_;
};

class StringOutput : public Output {
public:
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// What every command gets besides its words.
struct ToolContext {
    // The last path component of the invoked path; every message and help text uses it.
    std::string programName;
    Output& out;
    Output& err;
    // The user's folders and environment: HOME, TMPDIR, PATH, QUILLFEN_SPECS and the rest.
    const platform::UserPaths& paths;
    // How other programs are started.
    const platform::ProcessRunner& processes;
    // The time stamped on backups and on what is moved to the Trash.
    const platform::Clock& clock;
    // Columns for help and usage texts.
    int helpWidth = 80;
};

// Held by a command that reads, changes and writes back one of the user's settings files
// (`name`.lock in the configuration folder), so two runs at once keep both changes.
settings::StoreLock lockSettings(const ToolContext& context, std::string_view name);

// The last path component of argv[0]; "quillfen" when that is empty.
std::string programNameFrom(std::string_view argv0);

// Why a run of the tool fails: a message, or a usage error of a command path (its text
// is rendered from the command tree when the failure is reported). The dispatcher
// writes it after "<programName>: " on standard error and exits with status 1.
class ToolError : public std::exception {
public:
    static ToolError failure(std::string message) { return ToolError(std::move(message), std::nullopt); }
    static ToolError usage(Words path, std::optional<std::string> message = std::nullopt) {
        return ToolError(message.value_or(""), Usage{std::move(path), message.has_value()});
    }

    // The text after "<programName>: ", without the newline.
    std::string text(const ToolContext& context) const;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    struct Usage {
        Words path;
        bool hasMessage = false;
    };
    ToolError(std::string message, std::optional<Usage> usage) : message_(std::move(message)), usage_(std::move(usage)) {}

    std::string message_;
    std::optional<Usage> usage_;
};

// Takes "<option> <value>" out of the words; fails when the option is the last word.
std::optional<std::string> optionValue(std::string_view option, Words& args);
// "--name" -> true, else "--no-name" -> false, else none; the found word is removed.
std::optional<bool> flagValue(std::string_view name, Words& args);
bool removeFlag(std::string_view flag, Words& args);
// Writes to the controlling terminal; fails without one.
void writeToTerminal(std::string_view text);

} // namespace quillfen::tool
