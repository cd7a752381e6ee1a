#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuillfenRuntimes/RuntimesModel/Observed.hpp"

namespace quillfen::runtimespane::signin {

// Where the sign-in may go: Apple's own domain (pages and session cookies), its developer
// host (the account area) and the first page. Tests point them at a loopback server.
struct Site {
    std::string domain = "apple.com";
    std::string developerHost = "developer.apple.com";
    std::string accountPage = "https://developer.apple.com/account/";
    bool operator==(const Site&) const = default;
};

// An address as the web view reports it: scheme, host and path in their percent-encoded
// forms (parsing stays with the toolkit's URL type).
struct Address {
    std::string scheme;
    std::string host;
    std::string path;
    bool operator==(const Address&) const = default;
};

bool isApplePage(const Site& site, const std::optional<Address>& address);

// Which frame a navigation is for; none: a link asking for a new window.
enum class Frame { main, inner, none };
struct Navigation {
    std::optional<Address> address;
    std::string url; // the whole address, to hand to the user's browser
    Frame frame = Frame::main;
};
struct Decision {
    bool allow = false;
    // The host to name when the address was handed to the user's browser.
    std::optional<std::string> openedOutside;
    bool operator==(const Decision&) const = default;
};
Decision decide(const Site& site, const Navigation& navigation);

// A finished page on the developer host under "/account" is the account area.
bool isAccountArea(const Site& site, const std::optional<Address>& address);

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;
};
// The Cookie header value of every cookie of Apple's domain, in the store's order; none
// unless the session cookie is among them.
std::optional<std::string> sessionHeader(const Site& site, const std::vector<Cookie>& cookies);

struct Status {
    enum class Kind { openedOutside, failed, loading, signingIn, saving };
    Kind kind = Kind::loading;
    std::string text; // the host for openedOutside, the message for failed
    bool operator==(const Status&) const = default;
};
std::string statusLine(const Status& status);
bool showsSpinner(const Status& status);

// Why a load ended without its page: our own policy's cancel and an interruption by it are
// not failures.
struct LoadFailure {
    enum class Kind { cancelled, interrupted, other };
    Kind kind = Kind::other;
    std::string description;
};

// The browser's state without the web view: what the sheet reads, the policy, the
// account-area test and the one hand-over of the session. Main thread only.
class SignInSession {
public:
    using OpenOutside = std::function<void(const std::string& url)>;
    using SignedIn = std::function<void(const std::string& header)>;

    SignInSession(Site site, OpenOutside openOutside);

    const Site& site() const { return site_; }

    // Stores the callback on the first call only; false when already started.
    bool start(SignedIn signedIn);
    Decision navigationRequested(const Navigation& navigation);
    // True when the session's cookies are to be read now.
    bool pageFinished(const std::optional<Address>& address);
    void captureSession(const std::vector<Cookie>& cookies);
    void loadFailed(const LoadFailure& failure);
    bool done() const { return done_; }

    runtimesclient::Observed<Status> status;

private:
    Site site_;
    OpenOutside openOutside_;
    SignedIn signedIn_;
    bool started_ = false;
    bool done_ = false;
};

// The address field: the scheme with "://", the host, and the path ("/" shows as nothing);
// none while there is no address with a host ("Opening…").
struct AddressRuns {
    std::string scheme;
    std::string host;
    std::string path;
    bool operator==(const AddressRuns&) const = default;
};
std::optional<AddressRuns> addressRuns(const std::optional<Address>& address);

// The connection details' texts.
struct ConnectionText {
    std::string title;
    std::string body;
    std::string lockHelp;
    std::string lockLabel;
    bool operator==(const ConnectionText&) const = default;
};
ConnectionText connectionText(bool secure, const std::optional<Address>& address);
std::string onlyApplesPagesNote(const Site& site);

// "Issued to" and "Issued by", from the chain's subject summaries (leaf first; none for a
// certificate without one).
struct CertificateLines {
    std::optional<std::string> issuedTo;
    std::optional<std::string> issuedBy;
    bool operator==(const CertificateLines&) const = default;
};
CertificateLines certificateLines(const std::vector<std::optional<std::string>>& summaries);

// The sheet's size from the settings window's content area, if there is one.
struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};
Size sheetSize(std::optional<Size> windowContent);

} // namespace quillfen::runtimespane::signin
