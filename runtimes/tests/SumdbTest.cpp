/*
 * Checks that a Go toolchain archive is accepted when its directory hash is proven to be in a
 * signed log, and refused with an exact message otherwise. The fixture writes an archive and fills
 * a log of 300 records; a test then serves tiles, publishes a lookup answer with a tree note and
 * calls verify(), which goes over HTTPS to the local server. The server's request counts show
 * which tiles were fetched. Further tests call the path, record and archive hashing functions
 * directly, some of them on tar streams built byte by byte.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/http/HttpClient.hpp"
#include "runtimes/src/sumdb/Sumdb.hpp"
#include "runtimes/tests/ArchiveKit.hpp"
#include "runtimes/tests/ErrorText.hpp"
#include "runtimes/tests/SumdbKit.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::runtimes;
using namespace quillfen::runtimes::testkit;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

namespace {

const std::string kVersion = "v0.0.1-go1.22.0.darwin-arm64";
const std::string kModule = "golang.org/toolchain@" + kVersion;
// The directory hash of goArchive()'s files, computed apart from this code.
const std::string kArchiveHash = "h1:31PlXHmh701FGrxfZTUYNRXl4SsnKxbo9YJ/vOpg490=";

// kArchiveHash belongs to these names and contents: a change to a file that is hashed needs a new
// constant, computed by other means than archiveHash().
std::vector<E> goFiles() {
    return {{'d', "go/"},
            {'f', "go/VERSION", "go1.22.0\n"},
            {'d', "go/bin/"},
            {'f', "go/bin/go", "#!/bin/sh\necho go version go1.22.0\n", 0755},
            {'f', "go/src/go.mod", "module std\n"},
            {'f', "go/test/x", "left out"},
            {'d', "go/doc/"},
            {'f', "go/doc/a.html", "left out"}};
}

// The order of the members matters: the CA is made inside home, the server is built from the CA,
// and destruction runs the other way round. A fresh set is made for each test, so replies and
// records don't leak from one to the next.
class Sumdb : public ::testing::Test {
protected:
    qtest::TempHome home;
    qtest::TestCa ca{home.root() / "ca"};
    qtest::HttpsServer server{ca};
    NoteSigner signer{"sum.test"};
    TestLog log;
    fs::path archive = home.root() / "go.tar.gz";
    std::unique_ptr<HttpClient> client;
    // Record 270 lies past the first 256, so its leaf is entry 14 of the second level-0 tile, the
    // partial one, and its proof also needs the hash of the full left half.
    uint64_t id = 270;

    void SetUp() override {
        HttpClient::Options options;
        options.caFile = ca.caFile().string();
        // The sleep hook does nothing, so a wait the client makes through it costs the test no
        // time.
        options.sleep = [](std::chrono::milliseconds) {};
        client = std::make_unique<HttpClient>(options);
        writeArchive(archive, goFiles(), ArchiveFormat::tar_gz);
        for (int i = 0; i < 300; ++i) {
            log.records.push_back("example.com/m v1.0." + std::to_string(i) + " h1:x\n");
        }
        // Replaces a filler record rather than adding one, which keeps the tree at 300 records. It
        // has to happen before a test computes a root or serves tiles.
        log.records[id] = record(kArchiveHash);
    }
    // A record has two lines, one for the module and one for its go.mod file. The first carries
    // the hash the archive is compared with; the second is a filler that must not be taken for it.
    static std::string record(const std::string& hash) {
        return "golang.org/toolchain " + kVersion + " " + hash + "\ngolang.org/toolchain " + kVersion +
               "/go.mod h1:abc=\n";
    }
    sumdb::Database database() const { return {server.base() + "/sumdb", signer.verifierKey()}; }
    // The lookup answer for the record under a note of the tree.
    void publish(uint64_t recordId, const std::string& note, const std::string& recordText) {
        // The record text ends in its own newline, so the one added here makes the blank line
        // between record and note. Id, record and note are passed separately so that a test can
        // publish ones that don't belong together.
        server.serve("/sumdb/lookup/" + kModule,
                     qtest::Reply::ok(std::to_string(recordId) + "\n" + recordText + "\n" + note));
    }
    // The signature covers the text with its last newline but not the blank line that follows.
    // Size and root are taken as given, which lets a test sign a false tree with the right key.
    std::string signedNote(uint64_t size, const std::string& root) {
        std::string text = log.noteText(size, root);
        return text + "\n" + signer.signatureLine(text);
    }
    std::string verify() { return sumdb::verifyGoArchive(*client, archive, kVersion, database()); }
};

TEST_F(Sumdb, ProvesTheArchiveFromTilesFetchedOnceEach) {
    log.serveTiles(server, "/sumdb");
    publish(id, signedNote(300, log.root()), log.records[id]);
    EXPECT_EQ(verify(), "files match " + kModule + " " + kArchiveHash + " in 127.0.0.1:" +
                            std::to_string(server.port()) + " (record 270, signed tree of 300, inclusion proof)");
    // The left half comes from the level-1 tile, the right edge from partial level-0 tiles.
    for (const auto& seen : server.requests()) {
        // Covers the lookup as well as the tiles: a target that was asked for at all was asked for
        // once.
        EXPECT_EQ(server.count(seen.target), 1u) << seen.target;
    }
    // 300 >> 8 is 1, so the level-1 tile has one entry, and 300 - 256 leaves 44 leaves for the
    // second level-0 tile.
    EXPECT_EQ(server.count("/sumdb/tile/8/1/000.p/1"), 1u);
    EXPECT_EQ(server.count("/sumdb/tile/8/0/001.p/44"), 1u);
}

TEST_F(Sumdb, PartialTileFallsBackToTheFullPathOn404) {
    // The partial path gets no reply of its own, and the full path answers with the same 44
    // hashes, 1408 bytes, that the partial one would have had.
    log.serveTiles(server, "/sumdb", {"/sumdb/tile/8/0/001.p/44"});
    publish(id, signedNote(300, log.root()), log.records[id]);
    EXPECT_NO_THROW(verify());
    EXPECT_EQ(server.count("/sumdb/tile/8/0/001.p/44"), 1u);
    EXPECT_EQ(server.count("/sumdb/tile/8/0/001"), 1u);
}

TEST_F(Sumdb, TreeOfOneNeedsNoTile) {
    // With one record the root is the leaf hash itself, so the proof has no sibling to fetch and
    // the lookup is the single request.
    log.records = {record(kArchiveHash)};
    publish(0, signedNote(1, log.root()), log.records[0]);
    EXPECT_NO_THROW(verify());
    EXPECT_EQ(server.requests().size(), 1u);
}

// The cases run in order against one server and one log. Each pass serves the good tiles first and
// then lets the case put its own replies over them, so a tile spoiled by one case is whole again
// for the next.
TEST_F(Sumdb, Refusals) {
    NoteSigner other("other.test");
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    // The first two cases sign with the right key but break the link between record and root, once
    // by a record that isn't the logged one and once by the root of the first 299 records. Ids
    // start at 0, so in a tree of 300 the id 300 is the first one outside.
    const std::vector<Case> cases = {
        {"tampered leaf",
         [&] { publish(id, signedNote(300, log.root()), record("h1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")); },
         "the checksum database's record for " + kModule + " is not in its signed tree (inclusion proof failed)"},
        {"root of a smaller tree", [&] { publish(id, signedNote(300, log.hash(0, 299)), log.records[id]); },
         "the checksum database's record for " + kModule + " is not in its signed tree (inclusion proof failed)"},
        // The tiles of a tree of 299 end elsewhere: the right edge's tile is not there.
        {"wrong tree size", [&] { publish(id, signedNote(299, log.root()), log.records[id]); },
         "a checksum database tile is not published (404)"},
        {"record outside the tree", [&] { publish(300, signedNote(300, log.root()), log.records[id]); },
         "the checksum database's record 300 is outside its signed tree of 300 records"},
        {"another signer only",
         [&] {
             // The signature itself is good, but it stands under other.test while the pinned key
             // is named sum.test.
             std::string text = log.noteText(300, log.root());
             publish(id, text + "\n" + other.signatureLine(text), log.records[id]);
         },
         "the checksum database's tree note is not signed by sum.test"},
        {"a bad signature under the pinned name",
         [&] {
             std::string text = log.noteText(300, log.root());
             std::string line = signer.signatureLine(text);
             // Keeps the key hash and the length, spoils the signature.
             size_t at = line.size() - 30;
             // This is character 63, counted from 0, of the 92 that encode 4 hash bytes and 64
             // signature bytes, so it falls within the signature. Choosing B when an A is there
             // makes sure the line changes, and it stays valid Base64.
             line[at] = line[at] == 'A' ? 'B' : 'A';
             // The unknown signer's line comes first, so the check has to go past it to reach the
             // bad line under the pinned name.
             publish(id, text + "\n" + other.signatureLine(text) + line, log.records[id]);
         },
         "the checksum database's tree note does not verify with sum.test's key"},
        {"no signatures", [&] { publish(id, log.noteText(300, log.root()), log.records[id]); },
         "the checksum database's tree note has no signatures"},
        {"leading zero id", [&] { publish(0, signedNote(300, log.root()), log.records[id]); }, ""},
        {"not logged", [&] { server.serve("/sumdb/lookup/" + kModule, qtest::Reply::withStatus(404)); },
         kModule + " is not in the Go checksum database; refusing to install it"},
        {"tile missing",
         [&] {
             // A 404 on a partial tile sends the client to the full path, so both have to be
             // missing for the refusal.
             server.serve("/sumdb/tile/8/1/000.p/1", qtest::Reply::withStatus(404));
             server.serve("/sumdb/tile/8/1/000", qtest::Reply::withStatus(404));
             publish(id, signedNote(300, log.root()), log.records[id]);
         },
         "a checksum database tile is not published (404)"},
        {"short tile",
         [&] {
             // 43 hashes of 32 bytes make 1376 bytes where a width of 44 needs 1408. The length is
             // reported, not the failed proof that these filler bytes would lead to.
             server.serve("/sumdb/tile/8/0/001.p/44", qtest::Reply::ok(std::string(43 * 32, 'x')));
             publish(id, signedNote(300, log.root()), log.records[id]);
         },
         "the checksum database's tile tile/8/0/001.p/44 has 1376 bytes, not 1408"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.serveTiles(server, "/sumdb");
        c.arrange();
        // This row has no error text of its own, because its answer is replaced for each malformed
        // id. publish() can't produce them: it prints a number, which has no sign, leading zero or
        // trailing letter.
        if (c.name == "leading zero id") {
            for (std::string first : {"+7", "007", "", "7x"}) {
                server.serve("/sumdb/lookup/" + kModule,
                             qtest::Reply::ok(first + "\n" + log.records[id] + "\n" + signedNote(300, log.root())));
                EXPECT_EQ(failure([&] { verify(); }), "the checksum database's answer is malformed") << first;
            }
            continue;
        }
        EXPECT_EQ(failure([&] { verify(); }), c.error);
    }
}

TEST_F(Sumdb, VersionsWithCapitalsOrSlashesAreNotAsked) {
    for (std::string version : {"v0.0.1-go1.22.0.Darwin-arm64", "v0.0.1/go", ""}) {
        EXPECT_EQ(failure([&] { sumdb::verifyGoArchive(*client, archive, version, database()); }),
                  "golang.org/toolchain@" + version +
                      " is not a module version the checksum database can be asked about");
    }
    // The refusal has to come before the network is used: a version that can't be put in a lookup
    // path must not reach the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Sumdb, PinnedKeyChecks) {
    publish(id, signedNote(300, log.root()), log.records[id]);
    std::string key = signer.verifierKey();
    struct Case {
        std::string key;
        std::string error;
    };
    // The second key keeps the real key bytes, cut out after the second plus sign, and changes the
    // hash, so nothing but the hash comparison can fail. In the third, AAAA decodes to 3 bytes
    // instead of 33, and the kind of key is reported before the hash.
    const std::vector<Case> cases = {
        {"sum.test", "\"sum.test\" is not a note verifier key"},
        {"sum.test+00000000+" + key.substr(key.find('+', key.find('+') + 1) + 1), "the pinned note key's hash is not 00000000"},
        {"sum.test+00000000+AAAA", "the pinned note key is not an Ed25519 key"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { sumdb::verifyGoArchive(*client, archive, kVersion, {database().base, c.key}); }),
                  c.error);
    }
}

TEST_F(Sumdb, TheShippedKeyIsWellFormed) {
    log.serveTiles(server, "/sumdb");
    publish(id, signedNote(300, log.root()), log.records[id]);
    EXPECT_EQ(failure([&] {
                  sumdb::verifyGoArchive(*client, archive, kVersion,
                                           {server.base() + "/sumdb", Config{}.goSumdbKey});
              }),
              "the checksum database's tree note is not signed by sum.golang.org");
}

TEST(SumdbParts, TilePaths) {
    // The index is cut into groups of three digits, and the groups before the last get an x, so
    // 1234067 becomes x001/x234/067. A width below 256 adds .p and the width; a full tile has no
    // suffix.
    EXPECT_EQ(sumdb::tilePath(1, 1234067, 256), "tile/8/1/x001/x234/067");
    EXPECT_EQ(sumdb::tilePath(0, 5, 17), "tile/8/0/005.p/17");
    EXPECT_EQ(sumdb::tilePath(2, 1000, 256), "tile/8/2/x001/000");
    EXPECT_EQ(sumdb::moduleHash("m v h1:abc\nm v/go.mod h1:x\n", "m", "v"), "h1:abc");
    // A second module line is refused even though the first was usable, so a record can't offer
    // two hashes. A go.mod line alone doesn't count as a module hash either.
    EXPECT_EQ(failure([] { sumdb::moduleHash("m v h1:a\nm v h1:b\n", "m", "v"); }),
              "the checksum database answered m@v with an unexpected record line \"m v h1:b\"");
    EXPECT_EQ(failure([] { sumdb::moduleHash("m v/go.mod h1:x\n", "m", "v"); }),
              "the checksum database's record has no module hash for m@v");
}

TEST_F(Sumdb, DirectoryHashOfArchives) {
    EXPECT_EQ(sumdb::archiveHash(archive, kModule), kArchiveHash);
    struct Case {
        std::string name;
        std::vector<E> entries;
        std::string error; // empty: hashes, but differently from the fixture
    };
    // Adds to a complete valid archive, so the extra entry is the sole cause of a refusal or of a
    // changed hash. The case with go/VERSION twice depends on the first one being there already.
    auto with = [](std::vector<E> extra) {
        auto all = goFiles();
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"symbolic link", with({{'l', "go/bin/gofmt", "go"}}),
         "archive entry \"go/bin/gofmt\" is not a file or a folder (Symlink)"},
        {"hard link", with({{'h', "go/bin/gofmt", "go/bin/go"}}),
         "archive entry \"go/bin/gofmt\" is not a file or a folder (Link)"},
        {"outside go/", with({{'f', "other/x", "x"}}), "archive entry \"other/x\" is outside the go/ folder"},
        {"dot component", with({{'f', "go/./x", "x"}}), "archive entry \"go/./x\" is not a plain path"},
        {"twice", with({{'f', "go/VERSION", "again"}}), "archive entry \"go/VERSION\" appears twice"},
        {"both go.mod names", with({{'f', "go/src/_go.mod", "module std\n"}}), ""},
        {"file named test", with({{'f', "go/misc", "kept"}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeArchive(archive, c.entries, ArchiveFormat::tar_gz);
        if (c.error.empty()) {
            std::string hash;
            EXPECT_NO_THROW(hash = sumdb::archiveHash(archive, kModule));
            // A different hash shows that the extra entry was counted and not silently skipped.
            EXPECT_NE(hash, kArchiveHash);
        } else {
            EXPECT_EQ(failure([&] { sumdb::archiveHash(archive, kModule); }), c.error);
        }
    }
}

// A raw tar stream, for headers libarchive's writer never makes.
struct RawTar {
    std::string bytes;

    // Writes one header block, the body and its padding. The name must fit the 100 bytes before
    // the mode field, as nothing here cuts it.
    void add(std::string_view name, char type, const std::string& body) {
        char header[512] = {};
        std::copy(name.begin(), name.end(), header);
        std::snprintf(header + 100, 8, "%07o", 0644);
        std::snprintf(header + 124, 12, "%011o", static_cast<unsigned>(body.size()));
        header[156] = type;
        // The literal is in two pieces because \000 in one would be read as a single octal escape,
        // and the version digits 00 would be lost.
        std::copy_n("ustar\0" "00", 8, header + 257);
        // The tar checksum is taken with its own field filled with spaces, so the other fields
        // must be set before this and the sum written last.
        std::fill(header + 148, header + 156, ' ');
        unsigned sum = 0;
        for (unsigned char c : header) {
            sum += c;
        }
        std::snprintf(header + 148, 8, "%06o", sum);
        bytes.append(header, sizeof header);
        bytes += body;
        // Bodies are padded to full 512-byte blocks: 9 bytes get 503 zeros. The outer remainder
        // makes it 0 instead of 512 when the body already fits.
        bytes.append((512 - body.size() % 512) % 512, '\0');
    }
    // The length at the front of a PAX record counts its own digits, so it is raised until it
    // agrees with itself. For path and go/VERSION the tail has 17 bytes; 18 fails because 2 + 17
    // is 19, and 19 holds.
    static std::string pax(const std::string& key, const std::string& value) {
        std::string tail = " " + key + "=" + value + "\n";
        size_t length = tail.size() + 1;
        while (std::to_string(length).size() + tail.size() != length) {
            ++length;
        }
        return std::to_string(length) + tail;
    }
    // Call once for each stream, as the end marker of two zero blocks is added to bytes. A failed
    // ASSERT returns from this method alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    void write(const fs::path& path) {
        bytes.append(1024, '\0');
        gzFile out = gzopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
        gzclose(out);
    }
};

// Headers that make tar readers disagree on where entries start or what they are called
// would let the hash cover other files than the ones unpacked.
TEST_F(Sumdb, HeadersThatTarReadersReadDifferentlyAreRefused) {
    struct Case {
        std::string name;
        std::function<void(RawTar&)> build;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"PAX path", [](RawTar& t) {
             // The ustar header says x and the PAX header says go/VERSION. This is accepted, and a
             // hash equal to the plain archive's shows that the PAX name was used.
             t.add("PaxHeader", 'x', RawTar::pax("path", "go/VERSION"));
             t.add("x", '0', "go1.22.0\n");
         }, ""},
        {"PAX size", [](RawTar& t) {
             // PAX gives 0 bytes while the ustar header gives 9. A reader that follows PAX would
             // look for the next header where the body starts.
             t.add("PaxHeader", 'x', RawTar::pax("size", "0"));
             t.add("go/VERSION", '0', "go1.22.0\n");
         }, "the archive has a PAX header that changes an entry's size"},
        {"global PAX size", [](RawTar& t) {
             t.add("GlobalHead", 'g', RawTar::pax("size", "0"));
             t.add("go/VERSION", '0', "go1.22.0\n");
         }, "the archive has a PAX header that changes an entry's size"},
        {"sparse map", [](RawTar& t) {
             t.add("PaxHeader", 'x', RawTar::pax("GNU.sparse.map", "0,4"));
             t.add("go/VERSION", '0', "go1.22.0\n");
         }, "the archive has a PAX header that changes an entry's size"},
        {"PAX path and long name", [](RawTar& t) {
             t.add("PaxHeader", 'x', RawTar::pax("path", "go/VERSION"));
             // A GNU long name and a PAX path both rename the entry that follows, here to
             // different files, so the result would depend on which one a reader prefers.
             t.add("././@LongLink", 'L', std::string("go/OTHER") + '\0');
             t.add("x", '0', "go1.22.0\n");
         }, "reading " + archive.string() + ": an entry has two long names"},
    };
    RawTar reference;
    reference.add("go/VERSION", '0', "go1.22.0\n");
    ASSERT_NO_FATAL_FAILURE(reference.write(archive));
    const std::string plain = sumdb::archiveHash(archive, kModule);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawTar tar;
        c.build(tar);
        ASSERT_NO_FATAL_FAILURE(tar.write(archive));
        if (c.error.empty()) {
            EXPECT_EQ(sumdb::archiveHash(archive, kModule), plain);
        } else {
            EXPECT_EQ(failure([&] { sumdb::archiveHash(archive, kModule); }), c.error);
        }
    }
}

TEST_F(Sumdb, ArchiveThatDiffersFromTheLogIsRefused) {
    log.serveTiles(server, "/sumdb");
    publish(id, signedNote(300, log.root()), log.records[id]);
    // Tiles, note and record stay whole, so the comparison of the two hashes is the step that
    // fails. The message gives both of them.
    writeArchive(archive, {{'d', "go/"}, {'f', "go/VERSION", "go1.22.0\n"}}, ArchiveFormat::tar_gz);
    EXPECT_EQ(failure([&] { verify(); }),
              "the archive's files hash to " + sumdb::archiveHash(archive, kModule) + ", but 127.0.0.1:" +
                  std::to_string(server.port()) + " logs " + kModule + " as " + kArchiveHash);
}

} // namespace
