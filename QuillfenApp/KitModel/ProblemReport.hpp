#pragma once
#include <map>
#include <string>

#include "platform/Bundle.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::kit {

// What a failure report carries: title, details, the app's version and the system,
// with the user's home folder written as "~".
struct ProblemReport {
    std::string title;
    std::string details;
    std::string version;
    std::string system;

    // The new-issue page of the issue tracker and the support address.
    static constexpr const char* issuePage = "https://github.com/quillfen/quillfen/issues/new";
    static constexpr const char* supportAddress = "support@quillfen.dev";
    // Details longer than this many characters are cut in the issue form.
    static constexpr std::size_t issueDetailsLimit = 4000;

    // Version from the bundle's information (CFBundleShortVersionString,
    // CFBundleVersion, QuillfenCommit), the running system, and the home of paths.
    static ProblemReport fromInfo(const std::string& title, const std::string& details,
                                  const std::map<std::string, std::string>& bundleInfo,
                                  const platform::UserPaths& paths);
    // The same from the bundle's Info.plist (an empty value counts as missing).
    static ProblemReport make(const std::string& title, const std::string& details, const platform::Bundle& bundle,
                              const platform::UserPaths& paths);
    static ProblemReport make(const std::string& title, const std::string& details, const std::string& version,
                              const std::string& system, const std::string& home);

    std::string text() const;
    std::string issueURL() const;
    std::string mailURL() const;

    bool operator==(const ProblemReport&) const = default;
};

// Every byte but the unreserved ASCII letters, digits and "-._~" as %XX.
std::string percentEncoded(std::string_view text);
// The system line: the kernel's name and release, for example "Linux 6.1.0-18-amd64".
std::string systemDescription();

} // namespace quillfen::kit
