/*
 * Answers requests about the login item and accessibility that arrive over the settings channel,
 * with a short text or an exception. The observer's callback passes each request to answer, which
 * holds the one mutex while it reads or changes anything. A change leaves its failure text, or
 * nothing, in loginError_, and answer turns that text into the exception, so the asker gets either
 * the status read back afterwards or the reason.
 */
#include "QuillfenApp/Integration/AppRequests.hpp"

#include "QuillfenCaret/Accessibility.hpp"
#include "platform/SystemError.hpp"

#include <cerrno>

namespace quillfen::app {

AppRequests::AppRequests(platform::LoginItem loginItem, std::filesystem::path executable)
    : loginItem_(std::move(loginItem)), executable_(std::move(executable)) {}

void AppRequests::setAccessibility(std::shared_ptr<caret::Accessibility> accessibility) {
    std::lock_guard lock(mutex_);
    accessibility_ = std::move(accessibility);
}

std::string AppRequests::answer(settings::AppRequest request) {
    using settings::AppRequest;
    // One request at a time: two changes of the login item must not cross.
    std::lock_guard lock(mutex_);
    switch (request) {
    case AppRequest::openAtLogin: return loginStatus();
    case AppRequest::enableOpenAtLogin:
    case AppRequest::disableOpenAtLogin:
        setOpenAtLogin(request == AppRequest::enableOpenAtLogin);
        if (loginError_) {
            throw settings::SettingsChannelError::app(*loginError_);
        }
        return loginStatus();
    case AppRequest::accessibility: return accessibility_ && accessibility_->isTrusted() ? "granted" : "not granted";
    }
    return loginStatus();
}

std::string AppRequests::loginStatus() const { return loginItem_.isEnabled() ? "on" : "off"; }

void AppRequests::setOpenAtLogin(bool on) { loginError_ = changeLoginItem(loginItem_, executable_, on); }

std::optional<std::string> AppRequests::changeLoginItem(const platform::LoginItem& item,
                                                        const std::filesystem::path& executable, bool on) {
    try {
        // When disable returns false with errno at ENOENT there was no file to remove, which
        // counts as success, so switching off twice reports no error. errno has to be read right
        // after the call, before anything else can overwrite it.
        if (on) {
            item.enable(executable);
        } else if (!item.disable() && errno != ENOENT) {
            platform::throwSystemError("remove", item.file().string());
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

settings::SettingsChannel::Observation AppRequests::observe(const settings::SettingsChannel& channel,
                                                            std::weak_ptr<AppRequests> answers) {
    // The callback holds the object weakly, so a live observation does not keep it alive; lock
    // then owns it for the length of one answer.
    return channel.observeRequests([answers = std::move(answers)](settings::AppRequest request) {
        if (auto self = answers.lock()) {
            return self->answer(request);
        }
        throw settings::SettingsChannelError::app("Quillfen is quitting");
    });
}

} // namespace quillfen::app
