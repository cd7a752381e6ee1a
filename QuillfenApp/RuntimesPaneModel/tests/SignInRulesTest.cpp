/*
 * Checks the rules of the window in which a user signs in to an Apple account: which addresses
 * load there, which go to the browser, when the account area is reached and how cookies become one
 * session header. Pure functions are tested with tables of cases. SignInSession ties them together
 * and is driven as a window would drive it: start it, report finished pages, then offer the
 * cookies. It moves from loading through signing in to saving and hands the header over once.
 */
#include <gtest/gtest.h>

#include "QuillfenApp/RuntimesPaneModel/SignInRules.hpp"

using namespace quillfen::runtimespane::signin;

namespace {

// The default site is shared by the tests. Judging by the cases, it covers apple.com, the account
// pages on developer.apple.com and the session cookie myacinfo.
const Site site{};

Address https(std::string host, std::string path = "/") { return {"https", std::move(host), std::move(path)}; }

// A default Decision means refused without a word. A host in openedOutside means refused here but
// opened in the browser, and allow means the page loads in the window.
struct PolicyCase {
    const char* name;
    std::optional<Address> address;
    Frame frame;
    Decision expected;
};

// A missing address is refused first, even in an inner frame. Inner frames may then load from
// anywhere, as pages embed other content. Other requests need HTTPS, and a new window goes to the
// browser even for an Apple address.
TEST(SignInPolicy, ApplesPagesOverHttpsLoadAndOtherHttpsLinksGoOutside) {
    // The host must equal the domain or end in it after a dot, whatever its capitals. The name
    // myapple.com ends in "apple.com" but has no dot before it, so it counts as another site.
    const PolicyCase cases[] = {
        {"the domain itself", https("apple.com"), Frame::main, {.allow = true}},
        {"a subdomain", https("developer.apple.com", "/account/"), Frame::main, {.allow = true}},
        {"capital letters", https("IDMSA.Apple.COM"), Frame::main, {.allow = true}},
        {"a look-alike without the dot", https("myapple.com"), Frame::main, {.openedOutside = "myapple.com"}},
        {"another site", https("example.org", "/x"), Frame::main, {.openedOutside = "example.org"}},
        {"plain HTTP of the domain", Address{"http", "apple.com", "/"}, Frame::main, {}},
        {"another scheme", Address{"mailto", "", "someone@apple.com"}, Frame::main, {}},
        {"an inner frame from anywhere", Address{"http", "ads.example.org", "/f"}, Frame::inner, {.allow = true}},
        {"a new window to Apple", https("developer.apple.com"), Frame::none, {.openedOutside = "developer.apple.com"}},
        {"a new window over HTTP", Address{"http", "example.org", "/"}, Frame::none, {}},
        {"no address", std::nullopt, Frame::main, {}},
        {"no address in an inner frame", std::nullopt, Frame::inner, {}},
    };
    for (const auto& c : cases) {
        // The url is a fixed dummy: the decision is made from the parsed address and the frame,
        // and reports the host, not the url.
        EXPECT_EQ(decide(site, {.address = c.address, .url = "u", .frame = c.frame}), c.expected) << c.name;
    }
}

// Needs the exact developer host and a path that starts with "/account". It is a plain prefix
// test, so "/accounts" passes too.
TEST(SignInPolicy, TheAccountAreaIsTheDeveloperHostUnderAccount) {
    EXPECT_TRUE(isAccountArea(site, https("developer.apple.com", "/account")));
    EXPECT_TRUE(isAccountArea(site, https("developer.apple.com", "/account/resources")));
    EXPECT_TRUE(isAccountArea(site, https("developer.apple.com", "/accounts")));
    EXPECT_FALSE(isAccountArea(site, https("idmsa.apple.com", "/account/")));
    EXPECT_FALSE(isAccountArea(site, https("developer.apple.com", "/")));
    // Unlike the loading policy, this comparison respects capitals.
    EXPECT_FALSE(isAccountArea(site, https("Developer.apple.com", "/account/")));
    EXPECT_FALSE(isAccountArea(site, std::nullopt));
}

// Cookies of the domain and its subdomains are joined as name=value with "; " between them, in the
// order given. Without the session cookie there is no header at all, even when other Apple cookies
// are present.
TEST(SessionCapture, AppleCookiesMakeOneHeaderInTheStoresOrder) {
    struct Case {
        const char* name;
        std::vector<Cookie> cookies;
        std::optional<std::string> header;
    };
    const Case cases[] = {
        {"leading dot, subdomain and the session",
         {{"dslang", "GB-EN", ".apple.com"}, {"myacinfo", "s3cr3t", "idmsa.apple.com"}, {"geo", "GB", "apple.com"}},
         "dslang=GB-EN; myacinfo=s3cr3t; geo=GB"},
        {"other domains are dropped",
         {{"track", "1", ".example.org"}, {"myacinfo", "abc", ".apple.com"}, {"x", "2", "myapple.com"}},
         "myacinfo=abc"},
        {"the session cookie on another domain only", {{"myacinfo", "abc", ".example.org"}, {"a", "1", ".apple.com"}},
         std::nullopt},
        {"the name is case-sensitive", {{"MYACINFO", "abc", ".apple.com"}}, std::nullopt},
        {"the domain is case-sensitive", {{"myacinfo", "abc", ".Apple.com"}}, std::nullopt},
        {"no cookies", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionHeader(site, c.cookies), c.header) << c.name;
    }
}

struct SessionTest : ::testing::Test {
    // Both lists stand above the session because its callbacks write to them; they are built
    // before it and destroyed after it.
    std::vector<std::string> opened;
    std::vector<std::string> handed;
    SignInSession session{site, [this](const std::string& url) { opened.push_back(url); }};
    int notified = 0;
    // Starting here means each test begins with a session that already has its callback.
    SessionTest() {
        session.status.changed.connect([this] { ++notified; });
        session.start([this](const std::string& header) { handed.push_back(header); });
    }
};

TEST_F(SessionTest, TheSessionIsHandedOverOnceFromTheAccountArea) {
    EXPECT_EQ(session.status.get(), (Status{Status::Kind::loading, {}}));
    // The fixture has already started the session, so a second start is refused. The callback
    // passed here fails the test if it is called.
    EXPECT_FALSE(session.start([](const std::string&) { FAIL() << "a second callback must not be kept"; }));

    // The return value tells the caller whether it is time to read the cookies: no on the sign-in
    // page, yes in the account area. The status turns to signing in either way.
    EXPECT_FALSE(session.pageFinished(https("idmsa.apple.com", "/signin")));
    EXPECT_EQ(session.status->kind, Status::Kind::signingIn);
    EXPECT_TRUE(session.pageFinished(https("developer.apple.com", "/account/")));
    EXPECT_EQ(session.status->kind, Status::Kind::signingIn);

    // Reached the account area without the session yet: still signing in.
    session.captureSession({{"dslang", "GB", ".apple.com"}});
    EXPECT_EQ(session.status->kind, Status::Kind::signingIn);
    EXPECT_TRUE(handed.empty());

    session.captureSession({{"dslang", "GB", ".apple.com"}, {"myacinfo", "v1", ".apple.com"}});
    EXPECT_EQ(session.status->kind, Status::Kind::saving);
    // Stops here on failure. Other cookies of the domain travel along with the session cookie in
    // the same header.
    ASSERT_EQ(handed, std::vector<std::string>{"dslang=GB; myacinfo=v1"});
    EXPECT_TRUE(session.done());

    // Late pages and reads change nothing.
    EXPECT_FALSE(session.pageFinished(https("developer.apple.com", "/account/")));
    session.captureSession({{"myacinfo", "v2", ".apple.com"}});
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(session.status->kind, Status::Kind::saving);
}

// The browser gets the full url, while the status keeps just the host for its message.
TEST_F(SessionTest, LinksOutsideOpenInTheBrowserAndFailuresShowTheirMessage) {
    auto decision = session.navigationRequested(
        {.address = https("example.org", "/help"), .url = "https://example.org/help", .frame = Frame::main});
    EXPECT_FALSE(decision.allow);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/help"});
    EXPECT_EQ(session.status.get(), (Status{Status::Kind::openedOutside, "example.org"}));
    EXPECT_EQ(statusLine(session.status.get()), "example.org opened in your browser: only Apple's pages open here.");

    // A refused plain-HTTP page changes nothing.
    int before = notified;
    // Refused without being opened elsewhere, so the earlier line about example.org must stay and
    // observers must not be told of a change.
    session.navigationRequested({.address = Address{"http", "apple.com", "/"}, .url = "http://apple.com/"});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(notified, before);

    // Cancelled and interrupted loads are not real failures. Reporting them would wipe out the
    // line that tells the user where the link went.
    session.loadFailed({LoadFailure::Kind::cancelled, "cancelled"});
    session.loadFailed({LoadFailure::Kind::interrupted, "interrupted"});
    EXPECT_EQ(session.status->kind, Status::Kind::openedOutside);
    session.loadFailed({LoadFailure::Kind::other, "net::ERR_NAME_NOT_RESOLVED"});
    // The words before the error come from loadFailed. statusLine prints the detail of a failed
    // status unchanged, as the "just this" case in the next test shows.
    EXPECT_EQ(statusLine(session.status.get()), "Apple's page did not open: net::ERR_NAME_NOT_RESOLVED");
    EXPECT_FALSE(showsSpinner(session.status.get()));
}

TEST(SignInSheetText, StatusLinesSpinnerAddressAndConnection) {
    EXPECT_EQ(statusLine({Status::Kind::loading, {}}), "Opening Apple's page…");
    EXPECT_EQ(statusLine({Status::Kind::signingIn, {}}),
              "Sign in with your Apple Account; Quillfen continues on its own once you are in.");
    EXPECT_EQ(statusLine({Status::Kind::saving, {}}), "Signed in. Keeping the session in your keyring…");
    EXPECT_EQ(statusLine({Status::Kind::failed, "just this"}), "just this");
    EXPECT_TRUE(showsSpinner({Status::Kind::loading, {}}));
    EXPECT_TRUE(showsSpinner({Status::Kind::saving, {}}));
    // While the user is typing, the window is waiting for them and not working, so nothing spins.
    EXPECT_FALSE(showsSpinner({Status::Kind::signingIn, {}}));
    EXPECT_FALSE(showsSpinner({Status::Kind::openedOutside, "x"}));

    // Splits the address into scheme, host and path so they can be styled apart. A bare "/" is
    // dropped, escapes such as %20 stay as they are, and an address without a host gives nothing.
    EXPECT_EQ(addressRuns(https("developer.apple.com", "/")), (AddressRuns{"https://", "developer.apple.com", ""}));
    EXPECT_EQ(addressRuns(https("developer.apple.com", "/account/a%20b")),
              (AddressRuns{"https://", "developer.apple.com", "/account/a%20b"}));
    EXPECT_EQ(addressRuns(Address{"about", "", "blank"}), std::nullopt);
    EXPECT_EQ(addressRuns(std::nullopt), std::nullopt);

    auto secure = connectionText(true, https("developer.apple.com"));
    EXPECT_EQ(secure.title, "Connection is secure");
    EXPECT_TRUE(secure.body.starts_with("developer.apple.com and everything it loads came over HTTPS"));
    // The warning does not need an address, so it can be shown before a page is known.
    EXPECT_EQ(connectionText(false, std::nullopt).body,
              "Part of this page did not come over HTTPS. Don't type your password here.");
    EXPECT_EQ(connectionText(false, std::nullopt).lockLabel, "Not secure, show details");
    EXPECT_EQ(onlyApplesPagesNote(site),
              "Only Apple's pages (apple.com, over HTTPS) open in this window; other links open in your browser.");

    EXPECT_EQ(certificateLines({}), CertificateLines{});
    EXPECT_EQ(certificateLines({"developer.apple.com"}), (CertificateLines{"developer.apple.com", std::nullopt}));
    // The two names keep their places: when the first is missing it stays empty, and the second
    // does not move up.
    EXPECT_EQ(certificateLines({std::nullopt, "Apple Public EV Server RSA CA 2 - G1"}),
              (CertificateLines{std::nullopt, "Apple Public EV Server RSA CA 2 - G1"}));
}

// The sheet leaves 60 of the window's width and 80 of its height free, is at most 640 wide and at
// least 420 high. A window of 600 by 400 gives 540 by 420, as 320 is below the minimum. Without a
// window size it is 640 by 560.
TEST(SignInSheetText, TheSheetFitsTheSettingsWindow) {
    EXPECT_EQ(sheetSize(std::nullopt), (Size{640, 560}));
    EXPECT_EQ(sheetSize(Size{1000, 900}), (Size{640, 820}));
    EXPECT_EQ(sheetSize(Size{600, 400}), (Size{540, 420}));
    EXPECT_EQ(sheetSize(Size{500, 700}).width, 440);
}

} // namespace
