/*
 * Sends each log line to journald and, when the fallback is on and the journal's socket is absent,
 * also appends it to a file, echoing the graver ones to standard error. keepLogWithoutJournal
 * turns that on for the whole process by filling the one Fallback that every Log shares.
 * Log::write tests the socket again for each line, so the copies start and stop as journald goes
 * and comes back.
 */
#include "platform/Desktop/Log.hpp"
#include "platform/Desktop/LogFallback.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>


namespace quillfen::platform {

namespace {

struct Fallback {
    // Guards `file` and keeps lines from different threads apart; `on` is atomic so that
    // Log::write can test it without this lock.
    std::mutex mutex;
    std::filesystem::path file;
    std::atomic<bool> on{false};
};

// sd-journal drops a line quietly when journald is not there: its socket says whether it is.
bool journalMissing() { return ::access("/run/systemd/journal/socket", F_OK) != 0; }

Fallback& fallback() {
    static Fallback* const kept = new Fallback(); // used by threads until exit
    return *kept;
}

void keep(const std::string& category, const std::string& message, int priority) {
    Fallback& f = fallback();
    std::lock_guard lock(f.mutex);
    // Syslog priorities fall as severity rises: LOG_ERR (3) and LOG_NOTICE (5) pass, while
    // LOG_INFO (6) and LOG_DEBUG (7) go to the file only.
    if (priority <= LOG_NOTICE) {
        std::fprintf(stderr, "Quillfen: %s\n", message.c_str());
    }
    std::error_code ignored;
    std::filesystem::create_directories(f.file.parent_path(), ignored);
    // Opened anew for each line, so a file removed meanwhile is created again. O_NOFOLLOW makes
    // the open fail when the last path component is a symbolic link.
    const int fd = ::open(f.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local)) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    }
    // Joined first so that the whole line goes out in one appending write; the pid tells processes
    // sharing the file apart.
    const std::string line = std::string(stamp) + " [" + std::to_string(::getpid()) + "] " + category + ": " + message + "\n";
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace

void keepLogWithoutJournal(std::filesystem::path file) {
    Fallback& f = fallback();
    std::lock_guard lock(f.mutex);
    f.file = std::move(file);
    f.on = true;
}

bool logCopiesToStderr() { return fallback().on && journalMissing(); }

Log::Log(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Log::write(Level level, const std::string& message) const {
    int priority = LOG_INFO;
    switch (level) {
    case Level::debug: priority = LOG_DEBUG; break;
    case Level::info: priority = LOG_INFO; break;
    case Level::notice: priority = LOG_NOTICE; break;
    case Level::error: priority = LOG_ERR; break;
    case Level::fault: priority = LOG_CRIT; break;
    }
    // Without a journal (containers, CI) nothing is sent; logging never stops the work.
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", priority,
                    "QUILLFEN_SUBSYSTEM=%s", subsystem_.c_str(), "QUILLFEN_CATEGORY=%s", category_.c_str(),
                    "SYSLOG_IDENTIFIER=%s", subsystem_.c_str(), nullptr);
    if (fallback().on && journalMissing()) {
        keep(category_, message, priority);
    }
}

} // namespace quillfen::platform
