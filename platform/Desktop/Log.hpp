/*
 * Turns a format string and its arguments into finished text in the caller and passes it to write,
 * the one method that reaches the log. The level methods are templates over the argument types, so
 * their bodies have to stay in this header.
 */
#pragma once
#include <fmt/format.h>
#include <string>

namespace quillfen::platform {

// The system log (journald) under a subsystem and category, like "dev.quillfen" / "hub".
// Only what callers pass is logged; callers keep private data out of the arguments.
class Log {
public:
    // write's switch gives each level its syslog priority; a new level without a case there would
    // go out as LOG_INFO.
    enum class Level { debug, info, notice, error, fault };

    Log(std::string subsystem, std::string category);

    // Formatting happens before write is called, so even a debug line nobody reads costs its full
    // formatting.
    template <typename... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        write(Level::debug, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        write(Level::info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void notice(fmt::format_string<Args...> format, Args&&... args) const {
        write(Level::notice, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        write(Level::error, fmt::format(format, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void fault(fmt::format_string<Args...> format, Args&&... args) const {
        write(Level::fault, fmt::format(format, std::forward<Args>(args)...));
    }

    // Takes the message as it is: braces in it are not read as a format.
    void write(Level level, const std::string& message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace quillfen::platform
