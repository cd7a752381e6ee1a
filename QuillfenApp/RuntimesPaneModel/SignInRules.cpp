/*
 * Decides where the sign-in browser may go, when the session cookies are ready and what the sheet
 * says meanwhile. The free functions are pure rules over addresses and cookies; SignInSession
 * applies them and holds the status, the callbacks and the started and done flags. Control runs
 * from start through navigationRequested to pageFinished, whose true result tells the caller to
 * read the cookies and pass them to captureSession. That hands over the header once, after which
 * finished pages and further cookies are ignored.
 */
#include "QuillfenApp/RuntimesPaneModel/SignInRules.hpp"

#include <algorithm>
#include <utility>

namespace quillfen::runtimespane::signin {

namespace {

// Changes A to Z only, so the result doesn't depend on the locale and other bytes pass through
// untouched.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

// The character before the suffix must be a dot, or a mere lookalike ending would match. For
// "apple.com", "developer.apple.com" has its dot at index 19 - 9 - 1 = 9 and passes;
// "notapple.com" has a "t" at index 2 and fails. The size test keeps that index in range and asks
// for at least one character before the dot. Case counts here, so callers lower the host first
// where it may vary.
bool isWithin(const std::string& host, const std::string& domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

const char* const sessionCookie = "myacinfo";

} // namespace

bool isApplePage(const Site& site, const std::optional<Address>& address) {
    if (!address || address->scheme != "https" || address->host.empty()) {
        return false;
    }
    return isWithin(lower(address->host), site.domain);
}

// A default Decision refuses without opening anything, which is the answer for a missing address
// and for anything left over that isn't HTTPS with a host. Inner frames load from any address,
// since pages embed content from other hosts. Frame::none never loads here, so even an Apple link
// that asks for a new window goes to the user's browser.
Decision decide(const Site& site, const Navigation& navigation) {
    if (!navigation.address) {
        return {};
    }
    if (navigation.frame == Frame::inner) {
        return {.allow = true};
    }
    if (navigation.frame == Frame::main && isApplePage(site, navigation.address)) {
        return {.allow = true};
    }
    // A new window, or the main frame leaving Apple's pages: only HTTPS goes outside.
    if (navigation.address->scheme == "https" && !navigation.address->host.empty()) {
        return {.allow = false, .openedOutside = navigation.address->host};
    }
    return {};
}

bool isAccountArea(const Site& site, const std::optional<Address>& address) {
    return address && address->host == site.developerHost && address->path.starts_with("/account");
}

std::optional<std::string> sessionHeader(const Site& site, const std::vector<Cookie>& cookies) {
    // Points into the caller's vector, which outlives this call, so no cookie is copied.
    std::vector<const Cookie*> kept;
    for (const auto& cookie : cookies) {
        std::string_view domain = cookie.domain;
        // Cookie stores may write a domain as ".apple.com"; without its dot it equals the site's
        // domain and passes isWithin.
        if (domain.starts_with('.')) {
            domain.remove_prefix(1);
        }
        if (isWithin(std::string(domain), site.domain)) {
            kept.push_back(&cookie);
        }
    }
    // Looks among the kept cookies only, so a cookie of the same name from another domain doesn't
    // count as a session.
    bool hasSession = std::any_of(kept.begin(), kept.end(), [](const Cookie* c) { return c->name == sessionCookie; });
    if (!hasSession) {
        return std::nullopt;
    }
    // Cookies a=1 and b=2 join as "a=1; b=2", the form a Cookie request header takes.
    std::string header;
    for (const Cookie* cookie : kept) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    if (header.empty()) {
        return std::nullopt;
    }
    return header;
}

std::string statusLine(const Status& status) {
    switch (status.kind) {
    case Status::Kind::openedOutside:
        return status.text + " opened in your browser: only Apple's pages open here.";
    case Status::Kind::failed:
        return status.text;
    case Status::Kind::loading:
        return "Opening Apple's page…";
    case Status::Kind::signingIn:
        return "Sign in with your Apple Account; Quillfen continues on its own once you are in.";
    case Status::Kind::saving:
        return "Signed in. Keeping the session in your keyring…";
    }
    return {};
}

bool showsSpinner(const Status& status) {
    return status.kind == Status::Kind::loading || status.kind == Status::Kind::saving;
}

SignInSession::SignInSession(Site site, OpenOutside openOutside)
    : site_(std::move(site)), openOutside_(std::move(openOutside)) {}

// A second call leaves the first callback in place, so the session still goes to whoever started
// first.
bool SignInSession::start(SignedIn signedIn) {
    if (started_) {
        return false;
    }
    started_ = true;
    signedIn_ = std::move(signedIn);
    return true;
}

// A plain refusal leaves the status as it was; only an address meant for the browser changes it.
// The callback gets the whole url, the status just the host.
Decision SignInSession::navigationRequested(const Navigation& navigation) {
    Decision decision = decide(site_, navigation);
    if (decision.openedOutside) {
        // Not confirmed: the status says it opened even when the desktop refused it.
        if (openOutside_) {
            openOutside_(navigation.url);
        }
        status.set({Status::Kind::openedOutside, *decision.openedOutside});
    }
    return decision;
}

// True leaves the status alone, because captureSession sets the next one. Any other page puts the
// sheet back to asking for the sign-in.
bool SignInSession::pageFinished(const std::optional<Address>& address) {
    if (done_) {
        return false;
    }
    if (isAccountArea(site_, address)) {
        return true;
    }
    status.set({Status::Kind::signingIn, {}});
    return false;
}

void SignInSession::captureSession(const std::vector<Cookie>& cookies) {
    if (done_) {
        return;
    }
    // Reaching the account area doesn't prove there is a session. Without one, done_ stays false
    // and a later page can try again.
    auto header = sessionHeader(site_, cookies);
    if (!header) {
        status.set({Status::Kind::signingIn, {}});
        return;
    }
    // Set before the callback runs, so a call that comes back in from there returns early and the
    // header isn't handed over twice.
    done_ = true;
    status.set({Status::Kind::saving, {}});
    // Calling an empty std::function throws, and this one is empty until start has stored a
    // callback.
    if (signedIn_) {
        signedIn_(*header);
    }
}

// A navigation the policy cancels also ends as a load failure; skipping it keeps the status that
// navigationRequested has just set.
void SignInSession::loadFailed(const LoadFailure& failure) {
    if (failure.kind != LoadFailure::Kind::other) {
        return;
    }
    status.set({Status::Kind::failed, "Apple's page did not open: " + failure.description});
}

std::optional<AddressRuns> addressRuns(const std::optional<Address>& address) {
    if (!address || address->host.empty()) {
        return std::nullopt;
    }
    return AddressRuns{.scheme = address->scheme + "://",
                       .host = address->host,
                       .path = address->path == "/" ? std::string() : address->path};
}

ConnectionText connectionText(bool secure, const std::optional<Address>& address) {
    if (secure) {
        std::string host = address ? address->host : std::string();
        return {.title = "Connection is secure",
                .body = host + " and everything it loads came over HTTPS, and Quillfen checked its certificate.",
                .lockHelp = "Secure connection: show the certificate",
                .lockLabel = "Secure connection, show details"};
    }
    return {.title = "Connection is not secure",
            .body = "Part of this page did not come over HTTPS. Don't type your password here.",
            .lockHelp = "Not secure",
            .lockLabel = "Not secure, show details"};
}

std::string onlyApplesPagesNote(const Site& site) {
    return "Only Apple's pages (" + site.domain + ", over HTTPS) open in this window; other links open in your browser.";
}

// A chain of one certificate fills issuedTo only, and entries past the second are not read.
CertificateLines certificateLines(const std::vector<std::optional<std::string>>& summaries) {
    CertificateLines lines;
    if (!summaries.empty()) {
        lines.issuedTo = summaries[0];
    }
    if (summaries.size() > 1) {
        lines.issuedBy = summaries[1];
    }
    return lines;
}

// A 1000 by 900 window gives 640 by 820, and a 600 by 400 one gives 540 by 420. The lower bound on
// the height is applied last, so it wins over the window's own height. Without a window the result
// is 640 by 560.
Size sheetSize(std::optional<Size> windowContent) {
    double w = 700;
    double h = 560;
    if (windowContent) {
        w = windowContent->width - 60;
        h = windowContent->height - 40;
    }
    return {.width = std::min(w, 640.0), .height = std::max(std::min(h, 820.0), 420.0)};
}

} // namespace quillfen::runtimespane::signin
