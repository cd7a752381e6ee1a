/*
 * Checks how SpecStore maps typed commands to specs and what it refuses to read. The constructor
 * loads index.json and throws StoreError when that fails. resolve() reduces a typed word to its
 * base name and tries the index, aliases and version candidates. spec() reads a file on the first
 * request for its name and keeps the answer for the store's life, null included, so a test must
 * write a file before it first asks for it.
 */
#include "QuillfenCompletion/SpecStore.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// home must stay above dir, which is built from it. The constructor writes the index alone; a test
// adds the spec files it needs.
struct SpecsFolder {
    TempHome home;
    fs::path dir = home.root() / "specs";

    explicit SpecsFolder(const std::string& index) { writeFile(dir / "index.json", index); }
};

} // namespace

TEST(SpecStore, VersionCandidates) {
    struct Case {
        const char* name;
        std::vector<std::string> expected;
    };
    // Candidates run from the most specific to the barest name: python3.12.1 loses `.1`, then
    // `.12`, then the 3. Digits that are left at the end go one at a time, so x11-5 gives x11, x1
    // and x. A name without a dot or dash before its number, such as node18, gives none, and `-1`
    // gives none because nothing would remain.
    std::vector<Case> cases = {
        {"python3.12", {"python3", "python"}},
        {"python3.12.1", {"python3.12", "python3", "python"}},
        {"pip3.11", {"pip3", "pip"}},
        {"gcc-13", {"gcc"}},
        {"clang-format-14", {"clang-format"}},
        {"ruby-3.2.2", {"ruby-3.2", "ruby-3", "ruby"}},
        {"x11-5", {"x11", "x1", "x"}},
        {"v-1", {"v"}},
        {"-1", {}},
        {"node18", {}},
        {"python3", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionCandidates(c.name), c.expected) << c.name;
    }
}

TEST(SpecStore, SafeNames) {
    // A slash may join folders, but each part between slashes must be non-empty and must not be
    // `.` or `..`. `..a` is an ordinary name that happens to start with dots.
    for (const char* safe : {"git", "aws/s3", "a.b", "..a"}) {
        EXPECT_TRUE(isSafeSpecName(safe)) << safe;
    }
    for (const char* unsafe : {"", "/git", "a//b", "a/", "./git", "a/../b", ".."}) {
        EXPECT_FALSE(isSafeSpecName(unsafe)) << unsafe;
    }
    // The length is passed because a plain C string would end at the zero byte and test `a`
    // instead.
    EXPECT_FALSE(isSafeSpecName(std::string_view("a\0b", 3)));
}

TEST(SpecStore, ResolvesTypedCommandsFromTheSpecsVariable) {
    SpecsFolder f(R"({"completions":["git","python","yarn","bundle"],"descriptions":{"git":"Version control"}})");
    // The variable wins over the resource folder given as the second argument.
    auto dir = SpecStore::defaultDirectory(quillfen::platform::UserPaths(quillfen::platform::Environment{{"QUILLFEN_SPECS", f.dir.string()}}), fs::path("/nonexistent/Resources"));
    // Must be an ASSERT: the next line dereferences dir.
    ASSERT_EQ(dir, f.dir);
    SpecStore store(*dir);
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    // Path parts go first, so `/usr/bin/git`, `./git` and `git/` all become git, and `///` leaves
    // nothing. bundler and yarnpkg find their specs through aliases. gitx shows that sharing a
    // beginning with an indexed name is not enough.
    std::vector<Case> cases = {
        {"git", "git"},         {"/usr/bin/git", "git"}, {"./git", "git"},   {"git/", "git"},
        {"python3.12", "python"}, {"node18", std::nullopt}, {"bundler", "bundle"}, {"yarnpkg", "yarn"},
        {"", std::nullopt},     {"///", std::nullopt},   {"gitx", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.resolve(c.typed), c.expected) << c.typed;
    }
    EXPECT_EQ(store.descriptions().at("git"), "Version control");
    EXPECT_EQ(store.commands().size(), 4u);
}

TEST(SpecStore, DefaultDirectoryWithoutVariable) {
    // Without the variable the answer is `specs` under the resource folder; with no resource
    // folder either, there is no answer.
    EXPECT_EQ(SpecStore::defaultDirectory(quillfen::platform::UserPaths(quillfen::platform::Environment{}), fs::path("/b/Resources")), fs::path("/b/Resources/specs"));
    EXPECT_EQ(SpecStore::defaultDirectory(quillfen::platform::UserPaths(quillfen::platform::Environment{}), std::nullopt), std::nullopt);
}

TEST(SpecStore, VersionedNamesPreferTheMostSpecific) {
    SpecsFolder f(R"({"completions":["python","python3","node"]})");
    SpecStore store(f.dir);
    // The candidates are python3 and python, and both are indexed, so the first one wins.
    EXPECT_EQ(store.resolve("python3.12"), "python3");
    // node is indexed, but node18 yields no version candidates and so does not reach it.
    EXPECT_EQ(store.resolve("node18"), std::nullopt);
    EXPECT_TRUE(store.descriptions().empty());
}

TEST(SpecStore, AliasWithoutTargetGoesOnToVersions) {
    SpecsFolder f(R"({"completions":["yarnpkg2"]})");
    SpecStore store(f.dir);
    // The alias leads to yarn, which this index lacks, and yarnpkg has no version part to cut. The
    // indexed yarnpkg2 is not taken for it.
    EXPECT_EQ(store.resolve("yarnpkg"), std::nullopt);
    // Aliases apply to base names only; version candidates are not aliased.
    EXPECT_EQ(store.resolve("/x/pn"), std::nullopt);
}

TEST(SpecStore, IndexErrors) {
    TempHome home;
    try {
        SpecStore store(home.root() / "nowhere");
        // FAIL() returns from the test, so a constructor that does not throw cannot pass
        // unnoticed.
        FAIL() << "expected missingIndex";
    } catch (const SpecStore::StoreError& e) {
        EXPECT_EQ(e.kind(), SpecStore::StoreError::Kind::missingIndex);
        EXPECT_EQ(e.index(), home.root() / "nowhere" / "index.json");
    }
    // One bad entry spoils the whole index: a number among the completions, a missing completions
    // list, or a description that is not text. A root that is no object and text that is no JSON
    // give the same kind of error.
    for (const char* bad : {R"({"completions":["a",3]})", R"({"descriptions":{}})", R"({"completions":["a"],"descriptions":{"a":1}})",
                            "[]", "nope"}) {
        SpecsFolder f(bad);
        try {
            SpecStore store(f.dir);
            FAIL() << "expected invalidIndex for " << bad;
        } catch (const SpecStore::StoreError& e) {
            EXPECT_EQ(e.kind(), SpecStore::StoreError::Kind::invalidIndex) << bad;
        }
    }
    // Repeated names fold into one and unknown keys are ignored, so this index is valid.
    SpecsFolder dupes(R"({"completions":["a","a","b"],"other":1})");
    EXPECT_EQ(SpecStore(dupes.dir).commands(), (std::set<std::string>{"a", "b"}));
}

TEST(SpecStore, SpecsAreLoadedOnceAndRemembered) {
    SpecsFolder f(R"({"completions":["git","late"]})");
    writeFile(f.dir / "git.json", R"({"name":"git","subcommands":[{"name":"checkout"}]})");
    writeFile(f.dir / "aws" / "s3.json", R"({"name":"s3"})");
    writeFile(f.dir / "broken.json", R"([1,2])");
    SpecStore store(f.dir);

    auto git = store.spec("git");
    ASSERT_NE(git, nullptr);
    EXPECT_EQ(git->subcommands.at(0).info.names.at(0), "checkout");
    EXPECT_NE(store.spec("aws/s3"), nullptr); // not in the index, still loadable by name
    EXPECT_EQ(store.spec("broken"), nullptr);

    // The index lists late before its file exists. This first request is what fixes the null
    // answer that the request after the write still gets.
    EXPECT_EQ(store.spec("late"), nullptr);
    writeFile(f.dir / "late.json", R"({"name":"late"})");
    EXPECT_EQ(store.spec("late"), nullptr); // "no spec" is remembered for the store's life

    // A changed file does not change the answer of this store either: the same spec is handed out.
    writeFile(f.dir / "git.json", R"({"name":"git"})");
    EXPECT_EQ(store.spec("git"), git);
    // The new git.json has no subcommands, so a count of 1 proves that the spec still comes from
    // the first read.
    EXPECT_EQ(store.spec("git")->subcommands.size(), 1u);
    // Memory belongs to one store: a fresh one finds the file that the old one keeps denying.
    EXPECT_NE(SpecStore(f.dir).spec("late"), nullptr);

    // The file exists and is a valid spec, so the two nulls below come from the names: one has a
    // `..` part, the other starts with a slash.
    writeFile(f.home.root() / "outside.json", R"({"name":"outside"})");
    EXPECT_EQ(store.spec("../outside"), nullptr);
    EXPECT_EQ(store.spec((f.home.root() / "outside").string()), nullptr);
}

TEST(SpecStore, OnlyRegularFilesAreRead) {
    // A FIFO must be refused without blocking; a folder is no spec either.
    TempHome home;
    fs::path dir = home.root() / "specs";
    fs::create_directories(dir);
    // A plain open of a FIFO for reading waits until a writer appears, and none does here, so a
    // store that opened the file before checking its type would hang.
    ASSERT_EQ(::mkfifo((dir / "index.json").c_str(), 0600), 0);
    try {
        SpecStore store(dir);
        FAIL() << "expected missingIndex";
    } catch (const SpecStore::StoreError& e) {
        EXPECT_EQ(e.kind(), SpecStore::StoreError::Kind::missingIndex);
    }
    // The FIFO has to go before the real index is written, because opening it for writing would
    // wait for a reader.
    fs::remove(dir / "index.json");
    writeFile(dir / "index.json", R"({"completions":["pipe","folder","git"]})");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.json");
    writeFile(dir / "git.json", R"({"name":"git"})");
    SpecStore store(dir);
    EXPECT_EQ(store.spec("pipe"), nullptr);
    EXPECT_EQ(store.spec("folder"), nullptr);
    EXPECT_NE(store.spec("git"), nullptr);
}

TEST(SpecStore, OversizedIndexIsUnreadable) {
    // Sparse files: the size alone must turn them away before anything is read.
    struct Case {
        const char* name;
        std::uintmax_t size;
    };
    // The braces make 6 a std::uintmax_t before the shift; as a 32-bit int, 6 << 30 would
    // overflow.
    const Case cases[] = {
        {"one byte over the cap", SpecStore::maxFileBytes + 1},
        {"6 GB", std::uintmax_t{6} << 30},
    };
    for (const Case& c : cases) {
        TempHome home;
        fs::path dir = home.root() / "specs";
        writeFile(dir / "index.json", "");
        // Growing the file this way writes no data, so even the 6 GB case is quick where the file
        // system supports sparse files.
        fs::resize_file(dir / "index.json", c.size);
        try {
            SpecStore store(dir);
            // Unlike FAIL(), this does not return, so the other size is still tried.
            ADD_FAILURE() << "expected missingIndex for " << c.name;
        } catch (const SpecStore::StoreError& e) {
            // A file over the cap is reported as missingIndex, not as invalidIndex, which stands
            // for content that was read and found wrong.
            EXPECT_EQ(e.kind(), SpecStore::StoreError::Kind::missingIndex) << c.name;
        }
    }
}

TEST(SpecStore, OversizedOrTooDeepSpecsAreNoSpec) {
    SpecsFolder f(R"({"completions":["big","deep","fits"]})");
    // Valid JSON padded with white space to one byte over the cap.
    std::string big = R"({"name":"big"})";
    big.resize(SpecStore::maxFileBytes + 1, ' ');
    writeFile(f.dir / "big.json", big);
    std::string deep;
    // Each pass opens an object and an array, and the second loop closes both, so the text is
    // well-formed JSON and its depth alone can be the reason to refuse it.
    for (int i = 0; i < 10000; ++i) {
        deep += R"({"name":"x","subcommands":[)";
    }
    deep += "{}";
    for (int i = 0; i < 10000; ++i) {
        deep += "]}";
    }
    writeFile(f.dir / "deep.json", deep);
    // Cuts off one space, which leaves a file of exactly maxFileBytes; that size is still
    // accepted.
    big.resize(SpecStore::maxFileBytes);
    writeFile(f.dir / "fits.json", big);
    SpecStore store(f.dir);
    EXPECT_EQ(store.spec("big"), nullptr);
    EXPECT_EQ(store.spec("deep"), nullptr);
    EXPECT_NE(store.spec("fits"), nullptr);
}

TEST(SpecStore, ConcurrentFirstLoadsAgree) {
    SpecsFolder f(R"({"completions":["git"]})");
    writeFile(f.dir / "git.json", R"({"name":"git","options":{"name":"-C"}})");
    SpecStore store(f.dir);
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not move while they run.
    std::vector<std::shared_ptr<const Subcommand>> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes i while earlier threads may
        // still be running.
        threads.emplace_back([&, i] { results[i] = store.spec("git"); });
    }
    // The results may be read only after the joins, which also make each thread's write visible
    // here.
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, results[0]); // one spec, read once
    }
}
