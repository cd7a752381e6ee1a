#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/SecretStore.hpp"
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::platform {
class UserPaths;
}

// The Apple developer session: a Cookie header text kept as one generic password of the
// secret store. It is a credential: never printed, logged or written to a file.
namespace quillfen::runtimes::xcode {

// Service "dev.quillfen.apple-developer-session", account "default".
const platform::SecretKey& keychainQuery();
// "<verb> the Apple session in the keyring: <message>".
Error keychainError(std::string_view verb, std::string_view message);
// The stored session, none when there is none; a damaged one is refused.
std::optional<std::string> loadSession(const platform::SecretStore& store);

// One line of at most 65,538 bytes from the descriptor, up to and with its newline.
std::string readSessionLine(int fd);

void sessionStatus(const platform::SecretStore& store, bool check, const platform::UserPaths& paths, bool json);
void sessionClear(const platform::SecretStore& store, bool json);
void sessionSet(const platform::SecretStore& store, std::string_view line, bool json);

// `xcode session status|clear|set` with the system's secret store and standard input.
void runSession(const SessionCommand& command, const platform::UserPaths& paths, ProgressReporter& reporter);

} // namespace quillfen::runtimes::xcode
