// The appcast reader, version order, signature refusals, and the whole road against a
// loopback HTTPS feed: download, check, unpack and the swap by rename.
#include "QuillfenApp/StatusAndUpdates/UpdateFeed.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"
#include "QuillfenApp/tests/UpdateTestbed.hpp"
#include "runtimes/Downloads.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "testing/TestCa.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using Kind = UpdateError::Kind;
using namespace updatetest;

// Items keep the feed's order, with no sorting by version. An item needs an enclosure to count,
// but not a signature: whether to accept an unsigned update is decided at the download.
TEST(Appcast, ReadsItemsInFeedOrder) {
    const auto items = readAppcast(appcast(item("120", "https://h/a-1.2.tar.gz", 10, "c2ln", "1.2") +
                                           "<item><title>notes only</title></item>" +
                                           item("130", "https://h/a-1.3.tar.xz", 20, std::nullopt)));
    ASSERT_EQ(items.size(), 2u) << "the item without an enclosure is skipped";
    EXPECT_EQ(items[0], (UpdateItem{"120", "1.2", "https://h/a-1.2.tar.gz", 10, "c2ln", ""}));
    // With no display version in the feed, the version stands in for it, so 130 appears twice.
    EXPECT_EQ(items[1], (UpdateItem{"130", "130", "https://h/a-1.3.tar.xz", 20, std::nullopt, ""}));
    // The version may also come as an attribute of the enclosure.
    const auto attribute = readAppcast(appcast(
        R"(<item><enclosure url="https://h/x.zip" sparkle:version="7" sparkle:shortVersionString="0.7" length="x"/></item>)"));
    ASSERT_EQ(attribute.size(), 1u);
    // A length that is no number reads as 0 and a missing signature as nullopt; neither drops the
    // item.
    EXPECT_EQ(attribute[0], (UpdateItem{"7", "0.7", "https://h/x.zip", 0, std::nullopt, ""}));
}

// HTML is reduced to its text, one line for each block or list item. A link leaves its words
// without the address, and a picture leaves nothing. Plain text keeps its own line breaks, the
// blank line included.
TEST(Appcast, NotesAreTheDescriptionsTextOnly) {
    struct Case {
        const char* name;
        std::string description;
        std::string notes;
    };
    const std::vector<Case> cases{
        {"plain text", "Faster popups.\n\nFewer bugs.", "Faster popups.\n\nFewer bugs."},
        {"HTML", "<h2>New</h2><ul><li>Faster <b>popups</b></li><li>Fewer bugs</li></ul>", "New\nFaster popups\nFewer bugs"},
        {"a picture and a link", "<p>See <a href=\"https://x.test/\">this</a><img src=\"/etc/hostname\"></p>", "See this"},
        {"none", "", ""},
    };
    for (const auto& c : cases) {
        const auto items = readAppcast(appcast(item("2", "https://h/a.tar.gz", 1, "c2ln", "", c.description)));
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].notes, c.notes) << c.name;
    }
    // The channel's own description is no item's notes.
    const auto items = readAppcast(appcast("<description>All releases</description>" + item("2", "https://h/a.tar.gz", 1, "c2ln")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].notes, "");
}

// The four texts fail in different ways: nothing at all, markup that is no feed, XML that breaks
// off, and something other than XML. All end in the same kind and sentence, so a caller handles
// one error.
TEST(Appcast, TextThatIsNoFeedIsRefused) {
    for (const std::string text : {"", "<html><body>Not found</body></html>", "<rss><channel><item>", "{\"json\": 1}"}) {
        try {
            readAppcast(text);
            // Reached only when readAppcast returns instead of throwing.
            ADD_FAILURE() << text;
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), Kind::feed) << text;
            EXPECT_STREQ(error.what(), "Quillfen could not read the list of updates.");
        }
    }
}

// Both the version and the display version are checked, and either can disqualify the item. One
// bad item does not spoil the feed, so the good one listed after it must still be read.
TEST(Appcast, AnItemWhoseVersionIsNoVersionIsSkippedWithALogLine) {
    struct Case {
        const char* name;
        std::string version;
        std::string display;
    };
    const std::vector<Case> cases{
        {"a path", "../../../94.0.0", ""},
        {"a folder inside", "94.0.0/../../x", ""},
        {"a display version that is a path", "94", "../../94.0.0"},
        {"a sentence", "94", "94 is out; run this"},
        {"a line break", "94\n95", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        const auto items = readAppcast(appcast(item(c.version, "https://h/bad.tar.gz", 1, "c2ln", c.display) +
                                               item("3.0", "https://h/good.tar.gz", 1, "c2ln")),
                                       [&](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].version, "3.0") << c.name;
        // Exactly one line: the good item logs nothing, and the bad one is reported once.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_TRUE(lines[0].starts_with("update feed: skipped an item whose version is no version: ")) << lines[0];
    }
}

TEST(Appcast, NotesNestedDeepOrLongAreReadWithoutRenderingTheirNesting) {
    // Puts `depth` opening tags before the word "deep" and as many closing tags after it: depth 2
    // with <x> gives <x><x>deep</x></x>. An empty `close` leaves the elements open.
    auto nested = [](const std::string& open, const std::string& close, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        text += "deep";
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string description; // the element's content as the feed has it
        std::string notes;
    };
    // Notes are cut at 65,536 bytes before their text is taken. 5,000 opening divs of 5 bytes take
    // 25,000, so the text survives; 20,000 take 100,000, so the cut falls before "deep" and
    // nothing is left. The &amp; that stays undecoded shows that deep notes bypass the renderer,
    // while 30 levels still go through it and get their list as lines.
    const std::vector<Case> cases{
        {"50 nested elements", nested("<x>", "</x>", 50), "deep"},
        {"5,000 nested divs", "<![CDATA[" + nested("<div>", "</div>", 5'000) + "]]>", "deep"},
        {"1,900 nested tables", "<![CDATA[" + nested("<table><tr><td>", "</td></tr></table>", 1'900) + "]]>", "deep"},
        {"20,000 nested divs, cut before their text", "<![CDATA[" + nested("<div>", "</div>", 20'000) + "]]>", ""},
        // The renderer ignores an end tag that closes nothing, so these nest 5,000 deep.
        {"5,000 divs each followed by a stray end tag", "<![CDATA[" + nested("<div></x>", "", 5'000) + "  &amp;]]>",
         "deep  &amp;"},
        {"shallow HTML still rendered", "<![CDATA[" + nested("<div>", "</div>", 30) + "<ul><li>a</li><li>b<br>c</li></ul>]]>",
         "deep\na\nb\nc"},
    };
    for (const auto& c : cases) {
        // Written out by hand so that the description goes into the feed exactly as the case gives
        // it, with CDATA or real elements.
        const std::string feed = appcast("<item><description>" + c.description +
                                         "</description><enclosure url=\"https://h/a.tar.gz\" sparkle:version=\"2\"/></item>");
        const auto items = readAppcast(feed);
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].notes, c.notes) << c.name;
    }
    // No appcast nests its elements this deep: the feed is refused, not read further.
    for (const auto& deep : {"<description>" + nested("<x>", "</x>", 200'000) + "</description>",
                             "<title>" + nested("<x>", "</x>", 200'000) + "</title>"}) {
        try {
            // Here the nesting is in the XML itself, not inside CDATA. Fifty levels were read
            // above, but 200,000 fail the whole feed, and in the title as much as in the notes.
            readAppcast(appcast("<item>" + deep + "<enclosure url=\"https://h/a.tar.gz\" sparkle:version=\"2\"/></item>"));
            ADD_FAILURE() << "read";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), Kind::feed);
        }
    }
    // Only the first 64 KiB of the notes are read.
    const auto items = readAppcast(appcast(item("2", "https://h/a.tar.gz", 1, "c2ln", "", std::string(1'000'000, 'n'))));
    ASSERT_EQ(items.size(), 1u);
    // A million characters come back as 65,536: long notes are shortened, and the item stays
    // usable.
    EXPECT_EQ(items[0].notes, std::string(64 * 1024, 'n'));
}

// Version parts compare as numbers, so 1.10 is newer than 1.9, and 1.10.1 is newer than 1.10. The
// list is out of order on purpose: for 1.9 the first newer item is 1.10, but the answer must be
// 1.10.1.
TEST(Appcast, NewestNewerVersion) {
    const std::vector<UpdateItem> items{{"1.10", "", "u", 0, {}, ""}, {"1.9", "", "u", 0, {}, ""}, {"1.10.1", "", "u", 0, {}, ""},
                                        {"1.2", "", "u", 0, {}, ""}};
    struct Case {
        const char* app;
        std::optional<std::string> expected;
    };
    // An app at the newest version, or beyond it as with 2, gets nothing. 1.10b1 is older than
    // 1.10.1 and is offered it.
    for (const auto& c : std::vector<Case>{{"1.0", "1.10.1"}, {"1.9", "1.10.1"}, {"1.10", "1.10.1"}, {"1.10.1", std::nullopt},
                                           {"2", std::nullopt}, {"1.10b1", "1.10.1"}}) {
        const auto newest = newestUpdate(items, c.app);
        EXPECT_EQ(newest ? std::optional(newest->version) : std::nullopt, c.expected) << c.app;
    }
}

TEST(UpdateSignature, OnlyTheKeysSignatureOverTheseBytes) {
    SigningKey key;
    SigningKey other;
    const std::string bytes = "the archive's bytes";
    const auto good = key.sign(bytes);
    struct Case {
        const char* name;
        std::string signature;
        std::string bytes;
        bool valid;
    };
    // Four characters are one base64 group, so the rest can still decode, only to fewer bytes than
    // a signature has.
    std::string shortened = good.substr(0, good.size() - 4);
    const std::vector<Case> cases{
        {"the key's signature", good, bytes, true},
        {"another key's signature", other.sign(bytes), bytes, false},
        {"tampered bytes", good, bytes + "!", false},
        {"cut bytes", good, bytes.substr(1), false},
        {"a signature too short", shortened, bytes, false},
        {"not base64", "%%%", bytes, false},
        {"empty", "", bytes, false},
    };
    for (const auto& c : cases) {
        // Text that is not base64, or is empty, gives false like any wrong signature. An exception
        // from verify would fail the test.
        EXPECT_EQ(UpdateInstaller::verify(key.publicKey(), c.signature, c.bytes), c.valid) << c.name;
    }
}

// Each test gets its own home with version 1.0 installed, an archive of 2.0 held in memory, a
// signing key, and an HTTPS server whose certificate comes from a test CA. Tests serve the archive
// or write it to disk, run an installer on it, then ask installedVersion which bundle is in place
// and litter what was left behind.
class UpdateRoad : public ::testing::Test {
protected:
    // Has to come first: members are initialised in the order of declaration, and the CA and the
    // folders below all lie under this home. In the same way `server` needs `ca`, and `bundle`
    // needs `apps`.
    qtest::TempHome home;
    qtest::TestCa ca{home.tmp() / "ca"};
    qtest::HttpsServer server{ca};
    SigningKey key;
    fs::path apps = home.home() / "Applications";
    fs::path bundle = apps / "Quillfen.app";
    fs::path downloads = home.tmp() / "downloads";
    std::string archiveBytes;

    void SetUp() override {
        makeBundle(bundle, "1.0");
        fs::create_directories(downloads);
        // Built outside `apps` and `downloads`, so that litter does not report the build folder.
        archiveBytes = packedBundle(home.tmp() / "build", "2.0");
    }

    // Trusts the fixture's CA and public key and installs over `bundle`. Only the feed address is
    // left to the test, so that it can pass one that must be refused.
    UpdateInstaller installer(const std::string& feed) const {
        return UpdateInstaller(UpdateConfig{.feedURL = feed, .publicKey = key.publicKey(), .caFile = ca.caFile().string()},
                               bundle);
    }
    std::string serveFeed(const std::string& items) {
        server.serve("/appcast.xml", qtest::Reply::ok(appcast(items)));
        return server.base() + "/appcast.xml";
    }
    // The marker file holds the version and a line break, hence "1.0\n" in the expectations.
    std::string installedVersion() const { return qtest::readFile(bundle / "Contents/MacOS/marker"); }
    // Nothing of ours left beside the bundle or in the download folder.
    std::vector<std::string> litter() const {
        // Looks at the top level of both folders and leaves out only the installed bundle. An
        // archive that a test put there itself is reported too, so such a test removes it first or
        // expects its name.
        std::vector<std::string> names;
        for (const auto& folder : {apps, downloads}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path() != bundle) {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        return names;
    }
};

TEST_F(UpdateRoad, ANewerSignedBundleIsDownloadedCheckedAndSwappedIn) {
    server.serve("/Quillfen-2.0.tar.gz", qtest::Reply::ok(archiveBytes));
    // Both items are newer than 1.0, and the older comes first with an address that is not served.
    // Taking the first newer item instead of the newest would show at once.
    const auto feed = serveFeed(item("1.5", server.base() + "/old.tar.gz", 1, key.sign("x")) +
                                item("2.0", server.base() + "/Quillfen-2.0.tar.gz", archiveBytes.size(), key.sign(archiveBytes)));
    const auto updater = installer(feed);
    // Offers nothing when the running version equals the newest in the feed.
    EXPECT_EQ(updater.check("2.0"), std::nullopt) << "up to date";
    const auto found = updater.check("1.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "2.0");
    // The archive is checked during the download, so what comes back has already passed its length
    // and signature.
    const auto archive = updater.download(*found, downloads);
    EXPECT_EQ(installedVersion(), "1.0\n") << "nothing changes before the install";
    updater.install(archive, found->version, "1.0");
    EXPECT_EQ(installedVersion(), "2.0\n");
    // install leaves the archive to its caller. Once it is removed, whatever litter finds would
    // come from the swap.
    fs::remove(archive);
    EXPECT_EQ(litter(), std::vector<std::string>{});
}

TEST_F(UpdateRoad, RefusalsLeaveTheInstalledBundleAlone) {
    SigningKey stranger;
    std::string tampered = archiveBytes;
    // One flipped bit in the middle keeps the length right, so only the signature can give the
    // archive away.
    tampered[tampered.size() / 2] ^= 0x01;
    server.serve("/good.tar.gz", qtest::Reply::ok(archiveBytes));
    server.serve("/tampered.tar.gz", qtest::Reply::ok(tampered));
    const auto good = server.base() + "/good.tar.gz";
    struct Case {
        const char* name;
        UpdateItem item;
        Kind kind;
        const char* says;
    };
    // Each item is wrong in one respect and right in the others, so the expected kind names the
    // check that caught it. The wrong length, for example, comes with a good signature and is off
    // by a single byte. An empty signature counts as no signature, not as a bad one.
    const std::vector<Case> cases{
        {"a tampered archive", {"2.0", "2.0", server.base() + "/tampered.tar.gz", archiveBytes.size(), key.sign(archiveBytes), ""},
         Kind::badSignature, "The update's signature does not match it, so Quillfen did not install it."},
        {"another key's signature", {"2.0", "2.0", good, archiveBytes.size(), stranger.sign(archiveBytes), ""}, Kind::badSignature,
         "The update's signature does not match it, so Quillfen did not install it."},
        {"no signature", {"2.0", "2.0", good, archiveBytes.size(), std::nullopt, ""}, Kind::noSignature,
         "The update is not signed, so Quillfen did not install it."},
        {"an empty signature", {"2.0", "2.0", good, archiveBytes.size(), "", ""}, Kind::noSignature,
         "The update is not signed, so Quillfen did not install it."},
        {"the wrong length", {"2.0", "2.0", good, archiveBytes.size() + 1, key.sign(archiveBytes), ""}, Kind::wrongLength,
         "The downloaded update is not the size the list of updates gives, so Quillfen did not install it."},
        {"a download over http", {"2.0", "2.0", "http://127.0.0.1:" + std::to_string(server.port()) + "/good.tar.gz",
                                  archiveBytes.size(), key.sign(archiveBytes), ""},
         Kind::insecureDownload, "Quillfen downloads updates only over HTTPS; this update is not offered over HTTPS."},
        {"a missing archive", {"2.0", "2.0", server.base() + "/gone.tar.gz", 10, key.sign(archiveBytes), ""}, Kind::download,
         "Quillfen could not download the update."},
    };
    const auto updater = installer(server.base() + "/appcast.xml");
    for (const auto& c : cases) {
        try {
            updater.download(c.item, downloads);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_STREQ(error.what(), c.says) << c.name;
        }
        EXPECT_EQ(installedVersion(), "1.0\n") << c.name;
        // download removes what it refuses, so the caller has nothing to clean up after the
        // exception.
        EXPECT_EQ(litter(), std::vector<std::string>{}) << c.name << ": the refused archive is gone";
    }
}

// Length and signature are right in every case, which leaves the version inside the bundle as the
// only ground for refusal. A good signature proves who made the archive, not that it is the one
// offered.
TEST_F(UpdateRoad, AGenuinelySignedArchiveOfAnotherVersionIsRefusedWithNothingLeft) {
    struct Case {
        const char* name;
        std::string offered;
        std::string packed;
    };
    // Two rules are tried. The packed version must equal the one offered, so 3.0 offered as 2.0
    // fails although it is newer. It must also be newer than the running 1.0, so 1.0 offered as
    // 1.0 fails although the two agree.
    const std::vector<Case> cases{
        {"an older bundle offered as a newer one", "2.0", "0.9"},
        {"a newer bundle than the one offered", "2.0", "3.0"},
        {"the running version offered again", "1.0", "1.0"},
        {"an older version offered as such", "0.9", "0.9"},
    };
    for (const auto& c : cases) {
        const fs::path build = home.tmp() / ("build-" + c.packed);
        const std::string bytes = packedBundle(build, c.packed);
        // The archive is already in memory, so its build folder can go.
        fs::remove_all(build);
        server.serve("/Quillfen.tar.gz", qtest::Reply::ok(bytes));
        const UpdateItem offered{c.offered, c.offered, server.base() + "/Quillfen.tar.gz", bytes.size(), key.sign(bytes), ""};
        try {
            installer(server.base() + "/appcast.xml").downloadAndInstall(offered, downloads, "1.0");
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), Kind::wrongVersion) << c.name;
            EXPECT_STREQ(error.what(), "The update is not the newer version that was offered, so Quillfen did not install it.")
                << c.name;
        }
        EXPECT_EQ(installedVersion(), "1.0\n") << c.name;
        // downloadAndInstall owns the archive it fetched and removes it on refusal, unlike
        // install, which is handed a file by its caller.
        EXPECT_EQ(litter(), std::vector<std::string>{}) << c.name;
    }
    // The offered version, newer than the running one, goes in.
    server.serve("/Quillfen.tar.gz", qtest::Reply::ok(archiveBytes));
    // The same address now serves 2.0, offered as 2.0 to a running 1.0, so both rules hold and the
    // swap goes ahead.
    installer(server.base() + "/appcast.xml")
        .downloadAndInstall({"2.0", "2.0", server.base() + "/Quillfen.tar.gz", archiveBytes.size(), key.sign(archiveBytes), ""},
                            downloads, "1.0");
    EXPECT_EQ(installedVersion(), "2.0\n");
    EXPECT_EQ(litter(), std::vector<std::string>{});
}

// A server that keeps sending, but very slowly, never looks dead. The check therefore has to end
// on the transfer rate, not only on silence.
TEST_F(UpdateRoad, AFeedThatTricklesInEndsTheCheckAsAFailure) {
    auto slow = qtest::Reply::ok(appcast(item("2.0", server.base() + "/u.tar.gz", 1, key.sign("x"))));
    slow.drip = std::chrono::milliseconds(20); // 50 bytes a second: the whole feed would take seconds
    server.serve("/appcast.xml", slow);
    runtimes::HttpTiming timing;
    // Shortened from the shipped 30 seconds to keep the test quick. The threshold stays at its
    // default of 1,024 bytes a second, far above the 50 sent here.
    timing.slowFor = std::chrono::seconds(1);
    // Takes the waits between tries out of the test's running time; the number of tries is still
    // checked below.
    timing.pauses = {};
    const UpdateInstaller impatient(UpdateConfig{.feedURL = server.base() + "/appcast.xml", .publicKey = key.publicKey(),
                                                 .caFile = ca.caFile().string()},
                                    bundle, {}, {.timing = timing});
    try {
        const auto found = impatient.check("1.0");
        ADD_FAILURE() << "the trickle was waited for: " << (found ? found->version : "nothing");
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.kind(), Kind::feed);
    }
    EXPECT_EQ(server.count("/appcast.xml"), 4u) << "tried as often as any failed request";
    // The test ran with its own limits, so the defaults the app uses are checked separately here.
    EXPECT_EQ(runtimes::HttpTiming().slowFor, std::chrono::seconds(30)) << "the shipped limit";
    EXPECT_EQ(runtimes::HttpTiming().slowBelow, 1024);
}

TEST_F(UpdateRoad, AFeedOverHttpIsNeverAsked) {
    // The port is the one the test server really listens on, so a request sent in spite of the
    // scheme would have somewhere to go.
    const auto feed = "http://127.0.0.1:" + std::to_string(server.port()) + "/appcast.xml";
    try {
        installer(feed).check("1.0");
        ADD_FAILURE() << "accepted";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.kind(), Kind::insecureFeed);
        EXPECT_STREQ(error.what(), "Quillfen checks for updates only over HTTPS; the update feed is not an HTTPS address.");
    }
    // The address is refused for its scheme before anything is sent, not after a failed reply.
    EXPECT_TRUE(server.requests().empty()) << "no request went out";
    EXPECT_EQ(installedVersion(), "1.0\n");
}

// Calls install directly on files put in the download folder by hand, so the length and signature
// checks of download play no part. A sound archive without a bundle and a file that is no archive
// both end as the same kind.
TEST_F(UpdateRoad, AnArchiveWithoutABundleOrThatCannotBeUnpackedChangesNothing) {
    const fs::path noBundle = downloads / "nobundle.tar.gz";
    const fs::path empty = home.tmp() / "empty";
    fs::create_directories(empty / "stuff");
    qtest::Process::Options tar;
    // Packs a folder that holds no app bundle, giving an archive that unpacks well but contains
    // nothing to install.
    tar.argv = {"/usr/bin/tar", "-czf", noBundle.string(), "-C", empty.string(), "stuff"};
    ASSERT_EQ(qtest::Process(tar).finish().exitCode, 0);
    const fs::path broken = downloads / "broken.tar.gz";
    qtest::writeFile(broken, "not an archive");
    for (const auto& archive : {noBundle, broken}) {
        try {
            installer(server.base()).install(archive, "2.0", "1.0");
            ADD_FAILURE() << archive;
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), Kind::unpack) << archive;
        }
        EXPECT_EQ(installedVersion(), "1.0\n");
    }
    // These two are the test's own files. With them gone, an empty list means that install cleared
    // away whatever it had unpacked.
    fs::remove(noBundle);
    fs::remove(broken);
    EXPECT_EQ(litter(), std::vector<std::string>{});
}

// The swap moves the old bundle aside and then the new one into its place. If the second move
// fails, a third brings the old bundle back. Either way the version that was installed must be
// usable after the error.
TEST_F(UpdateRoad, AFailedSwapPutsTheOldBundleBack) {
    const fs::path archive = downloads / "update.tar.gz";
    qtest::writeFile(archive, archiveBytes);
    struct Case {
        const char* name;
        int failingStep; // 1: the old bundle aside, 2: the new one in its place
    };
    for (const auto& c : std::vector<Case>{{"moving the old bundle aside fails", 1}, {"moving the new one in fails", 2}}) {
        int step = 0;
        // Takes the place of the real rename. The chosen step reports an error through `ec` and
        // moves nothing; the others do the real move, so the files on disk show what the swap did.
        // The configuration can be empty, since installing a local archive needs neither feed nor
        // key.
        UpdateInstaller refusing(UpdateConfig{}, bundle, [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
            if (++step == c.failingStep) {
                ec = std::make_error_code(std::errc::device_or_resource_busy);
                return;
            }
            fs::rename(from, to, ec);
        });
        try {
            refusing.install(archive, "2.0", "1.0");
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), Kind::install) << c.name;
            EXPECT_STREQ(error.what(), "Quillfen could not put the update in place; the installed version is unchanged.");
        }
        EXPECT_EQ(installedVersion(), "1.0\n") << c.name;
        // When step 1 fails nothing has moved, so there is nothing to undo and the count stays at
        // 1. When step 2 fails, the third call is the one that puts the old bundle back.
        EXPECT_EQ(step, c.failingStep == 1 ? 1 : 3) << c.name << ": the old bundle went back";
        fs::path kept = archive;
        EXPECT_TRUE(fs::exists(kept));
        std::vector<std::string> left = litter();
        // The archive survives a failed install, and the next case needs it again. Nothing else
        // may be left, neither the unpacked bundle nor the one moved aside.
        EXPECT_EQ(left, std::vector<std::string>{"update.tar.gz"}) << c.name;
    }
}

TEST(UpdateConfig, ReadFromTheBundlesInfoPlistOnly) {
    qtest::TempHome home;
    const fs::path bundle = home.tmp() / "Quillfen.app";
    fs::create_directories(bundle / "Contents");
    // The public key must be exactly 32 bytes once decoded; the plist holds it as base64.
    const std::string key(32, 'k');
    qtest::writeFile(bundle / "Contents/Info.plist",
                     "<plist><dict><key>QuillfenUpdateFeed</key><string>https://example.test/appcast.xml</string>"
                     "<key>QuillfenUpdatePublicKey</key><string>" +
                         runtimes::downloads::base64Encode(key) + "</string></dict></plist>");
    const auto config = UpdateConfig::ofBundle(bundle);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->feedURL, "https://example.test/appcast.xml");
    // The first byte is the key's own, which shows that the base64 text was decoded and not
    // copied.
    EXPECT_EQ(config->publicKey[0], 'k');
    EXPECT_EQ(config->caFile, "") << "the system's authorities only";
    qtest::writeFile(bundle / "Contents/Info.plist",
                     "<plist><dict><key>QuillfenUpdateFeed</key><string>https://example.test/appcast.xml</string>"
                     "<key>QuillfenUpdatePublicKey</key><string>" +
                         runtimes::downloads::base64Encode("short") + "</string></dict></plist>");
    // "short" decodes to 5 bytes. The whole configuration is then refused, even though the feed
    // address is good.
    EXPECT_EQ(UpdateConfig::ofBundle(bundle), std::nullopt) << "a key of the wrong length";
    // A bundle without a readable Info.plist gives no configuration rather than an error.
    EXPECT_EQ(UpdateConfig::ofBundle(home.tmp() / "none.app"), std::nullopt);
}

} // namespace
} // namespace quillfen::app

namespace quillfen::app {
namespace {

// The shipped app names no authorities of its own: the system's store must then be the
// one libcurl uses. The check runs in a mount namespace whose system bundle is the test CA.
TEST(UpdateConfig, TheShippedConfigurationTrustsTheSystemStore) {
    qtest::TempHome home;
    qtest::TestCa ca{home.tmp() / "ca"};
    qtest::HttpsServer server{ca};
    SigningKey key;
    // The archive address is never served, since the peer program only checks for an update and
    // downloads nothing.
    server.serve("/appcast.xml", qtest::Reply::ok(appcast(item("2.0", server.base() + "/u.tar.gz", 1, key.sign("x")))));
    const fs::path bundle = home.tmp() / "Quillfen.app";
    fs::create_directories(bundle / "Contents");
    const auto publicKey = key.publicKey();
    qtest::writeFile(bundle / "Contents/Info.plist",
                     "<plist><dict><key>QuillfenUpdateFeed</key><string>" + server.base() +
                         "/appcast.xml</string><key>QuillfenUpdatePublicKey</key><string>" +
                         runtimes::downloads::base64Encode(
                             std::string_view(reinterpret_cast<const char*>(publicKey.data()), 32)) +
                         "</string></dict></plist>");
    // The test means something only if the configuration names no CA file; with one, the system
    // store would not decide the result.
    ASSERT_EQ(UpdateConfig::ofBundle(bundle)->caFile, "");
    struct Case {
        const char* name;
        std::string store; // what the namespace sees as the system bundle
        std::string found;
    };
    // A second, unrelated CA. Its certificate is valid in itself but did not sign the server's, so
    // a check that ignores the store would succeed where it has to fail.
    const fs::path strangers = home.tmp() / "strangers.pem";
    qtest::writeFile(strangers, qtest::readFile(qtest::TestCa(home.tmp() / "other").caFile()));
    const std::vector<Case> cases{
        {"the feed's CA in the store", ca.caFile().string(), "update 2.0\n"},
        {"only another CA in the store", strangers.string(), "error Quillfen could not read the list of updates.\n"},
    };
    for (const auto& c : cases) {
        // In the shell command "sh" becomes $0, the store $1, the peer program $2 and the bundle
        // $3. The store is mounted over the system bundle before exec starts the peer, so the peer
        // sees it from the beginning. Private propagation keeps that mount from reaching the rest
        // of the system.
        qtest::Process::Options o;
        // Root gets a mount namespace of its own; anyone else through a user namespace.
        o.argv = {"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-Urm", "--propagation", "private", "/bin/sh", "-c",
                  "mount --bind \"$1\" /etc/ssl/certs/ca-certificates.crt && exec \"$2\" \"$3\" 1.0", "sh", c.store,
                  QUILLFEN_UPDATE_PEER, bundle.string()};
        const auto outcome = qtest::Process(o).finish();
        // Zero is expected in both cases: the peer prints a failed check as its result, so any
        // other code means that the mount or the start went wrong.
        EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
        // A CA that is not in the store shows up as the ordinary sentence for an unreadable list
        // of updates.
        EXPECT_EQ(outcome.out, c.found) << c.name << ": " << outcome.err;
    }
}

} // namespace
} // namespace quillfen::app
