#pragma once
#include <string>
#include <string_view>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {
class HttpClient;
}

namespace quillfen::runtimes::xcode {

// The failure that asks the person to sign in again (code "apple-sign-in-required").
Error signInRequired(std::string_view message);

// Asks Apple's download service with the stored session whether it may download; gives
// the Cookie header for the archive download. Every outcome that needs a new sign-in is
// the sign-in-required failure.
std::string appleDownloadAccess(const HttpClient& client, std::string_view session);

} // namespace quillfen::runtimes::xcode
