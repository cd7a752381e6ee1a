/*
 * Builds the readable text for each kind of channel failure once, at construction, so that what()
 * can return a pointer into the stored string without allocating.
 */
#include "session-hub/ChannelError.hpp"

#include <cstdio>
#include <system_error>

namespace quillfen::hub {

// The text uses path_ because the path parameter has already been moved from.
ChannelError::ChannelError(Case c, std::string path, std::uint16_t mode, std::int32_t errnum)
    : case_(c), path_(std::move(path)), mode_(mode), errnum_(errnum) {
    switch (c) {
    case Case::symlink:
        message_ = path_ + " is a symbolic link";
        break;
    case Case::notADirectory:
        message_ = path_ + " is not a directory";
        break;
    case Case::notAFIFO:
        message_ = path_ + " is not a FIFO";
        break;
    case Case::wrongOwner:
        message_ = path_ + " is not owned by the current user";
        break;
    case Case::insecureMode: {
        char octal[8];
        // Pads to three octal digits, so 0070 prints as "070".
        std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode));
        message_ = path_ + " has mode " + octal + ", open to group or others";
        break;
    }
    case Case::hubAlreadyRunning:
        message_ = "a session hub already serves " + path_;
        break;
    // Here path_ holds the failed call and its path, giving text like "open /tmp/x: " followed by
    // the system's message for errnum.
    case Case::system:
        message_ = path_ + ": " + std::generic_category().message(errnum);
        break;
    }
}

} // namespace quillfen::hub
