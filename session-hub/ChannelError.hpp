#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace quillfen::hub {

// Failures of the channel directory, its pipes and the hub lock. The payload is what a
// caller shows: the path (for system, the failed call and its path) and the errno.
class ChannelError : public std::exception {
public:
    enum class Case { symlink, notADirectory, notAFIFO, wrongOwner, insecureMode, hubAlreadyRunning, system };

    static ChannelError symlink(std::string path) { return {Case::symlink, std::move(path), 0, 0}; }
    static ChannelError notADirectory(std::string path) { return {Case::notADirectory, std::move(path), 0, 0}; }
    static ChannelError notAFIFO(std::string path) { return {Case::notAFIFO, std::move(path), 0, 0}; }
    static ChannelError wrongOwner(std::string path) { return {Case::wrongOwner, std::move(path), 0, 0}; }
    static ChannelError insecureMode(std::string path, std::uint16_t mode) {
        return {Case::insecureMode, std::move(path), mode, 0};
    }
    static ChannelError hubAlreadyRunning(std::string directory) {
        return {Case::hubAlreadyRunning, std::move(directory), 0, 0};
    }
    // operation is the call and its path, e.g. "open /tmp/quillfen-0/hub.lock".
    static ChannelError system(std::string operation, std::int32_t errnum) {
        return {Case::system, std::move(operation), 0, errnum};
    }

    Case kind() const { return case_; }
    // The path; for system the operation and its path.
    const std::string& path() const { return path_; }
    const std::string& operation() const { return path_; }
    // Permission bits (insecureMode only).
    std::uint16_t mode() const { return mode_; }
    // The system's error number (system only).
    std::int32_t errnum() const { return errnum_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ChannelError& other) const {
        return case_ == other.case_ && path_ == other.path_ && mode_ == other.mode_ && errnum_ == other.errnum_;
    }

private:
    ChannelError(Case c, std::string path, std::uint16_t mode, std::int32_t errnum);
    Case case_;
    std::string path_;
    std::uint16_t mode_;
    std::int32_t errnum_;
    std::string message_;
};

} // namespace quillfen::hub
