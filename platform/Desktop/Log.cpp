#include "platform/Desktop/Log.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace quillfen::platform {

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
    // Without a journal (containers, CI) this fails quietly; logging never stops the work.
    sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", priority,
                    "QUILLFEN_SUBSYSTEM=%s", subsystem_.c_str(), "QUILLFEN_CATEGORY=%s", category_.c_str(),
                    "SYSLOG_IDENTIFIER=%s", subsystem_.c_str(), nullptr);
}

} // namespace quillfen::platform
