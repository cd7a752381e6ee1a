#include "platform/Desktop/Defaults.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
using quillfen::platform::Defaults;

// What a user's defaults folder may hold instead of a file: none of it may hang a reader
// or fill its memory, and a lock that is not a regular file is refused.
TEST(DefaultsFile, ForeignThingsReadEmptyWithoutBlocking) {
    quillfen::testing::TempHome home;
    Defaults d("hostile", home.tmp() / "defaults");
    fs::create_directories(d.file().parent_path());
    auto replaceWith = [&](const std::string& kind) {
        fs::remove(d.file());
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(d.file().c_str(), 0600), 0);
        } else if (kind == "zero") {
            fs::create_symlink("/dev/zero", d.file());
        } else if (kind == "sparse") {
            quillfen::testing::writeFile(d.file(), "{");
            ASSERT_EQ(::truncate(d.file().c_str(), off_t{6} << 30), 0);
        }
    };
    for (const char* kind : {"fifo", "zero", "sparse"}) {
        ASSERT_NO_FATAL_FAILURE(replaceWith(kind));
        EXPECT_EQ(Defaults("hostile", d.file().parent_path()).dictionary(), nlohmann::json::object()) << kind;
    }
}

TEST(DefaultsFile, LockThatIsAFifoIsRefused) {
    quillfen::testing::TempHome home;
    fs::path folder = home.tmp() / "defaults";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "d.lock").c_str(), 0600), 0);
    Defaults d("d", folder);
    EXPECT_THROW(d.set("k", 1), std::system_error);
    EXPECT_FALSE(fs::exists(d.file()));
}

namespace {

std::string nested(int depth) { return "{\"deep\" : " + std::string(depth, '[') + std::string(depth, ']') + "}"; }

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// A store the user keeps by hand may be broken in many ways: it reads as empty, names
// itself as the problem, and no write replaces it with the few keys being set.
TEST(DefaultsFile, AStoreThatCannotBeReadIsNeverWrittenOver) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"trailing comma", R"({"shortName":"qq","k":"x",})", "not valid JSON at line 1, column 27"},
        {"a byte that is not UTF-8", "{\"shortName\":\"q\xff\"}", "not valid JSON"},
        {"a lone surrogate", R"({"shortName":"\ud800"})", "not valid JSON"},
        {"a top-level array", R"([{"shortName":"qq"}])", "not a JSON object"},
        {"nested 10,000 deep", nested(10000), "nested more than 100 levels deep"},
        {"larger than 16 MiB", "{\"k\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}", "larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        quillfen::testing::TempHome home;
        Defaults d("dev.quillfen.Quillfen", home.config() / "quillfen/defaults");
        quillfen::testing::writeFile(d.file(), c.text);
        EXPECT_EQ(d.dictionary(), nlohmann::json::object()) << c.name;
        EXPECT_EQ(d.boolean("settingsShownOnce"), std::nullopt) << c.name;
        const auto problem = d.problem();
        ASSERT_TRUE(problem) << c.name;
        EXPECT_NE(problem->find(d.file().string()), std::string::npos) << *problem;
        EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
        try {
            d.set("appAppearance", "dark");
            ADD_FAILURE() << c.name << ": written over";
        } catch (const quillfen::platform::DefaultsError& error) {
            EXPECT_EQ(error.message(), *problem) << c.name;
        }
        EXPECT_TRUE(fileBytes(d.file()) == c.text) << c.name;
    }
}

// Nesting within the bound reads, copies and writes back; one level more is refused.
TEST(DefaultsFile, NestingUpToTheBoundRoundTrips) {
    quillfen::testing::TempHome home;
    Defaults d("deep", home.tmp() / "defaults");
    quillfen::testing::writeFile(d.file(), nested(99));
    ASSERT_EQ(d.problem(), std::nullopt);
    d.set("k", 1);
    EXPECT_EQ(d.integer("k"), 1);
    EXPECT_TRUE(d.object("deep")->is_array());
    quillfen::testing::writeFile(d.file(), nested(100));
    EXPECT_NE(d.problem(), std::nullopt);
    EXPECT_THROW(d.update([](nlohmann::json& dict) { dict["k"] = nlohmann::json::parse(nested(200)); }),
                 quillfen::platform::DefaultsError);
    // A value built in memory is held to the same bound.
    quillfen::testing::writeFile(d.file(), "{}");
    EXPECT_THROW(d.update([](nlohmann::json& dict) { dict["k"] = nlohmann::json::parse(nested(200)); }),
                 std::invalid_argument);
    EXPECT_EQ(fileBytes(d.file()), "{}");
}

// An empty file holds nothing to lose: it is written like a missing one.
TEST(DefaultsFile, AnEmptyFileIsWritten) {
    quillfen::testing::TempHome home;
    Defaults d("empty", home.tmp() / "defaults");
    quillfen::testing::writeFile(d.file(), "\n");
    EXPECT_EQ(d.problem(), std::nullopt);
    d.set("k", 1);
    EXPECT_EQ(Defaults("empty", d.file().parent_path()).integer("k"), 1);
}

// A store kept in a dotfiles folder and linked in: the file the link points to changes,
// the link stays.
TEST(DefaultsFile, AStoreThatIsALinkIsWrittenThroughIt) {
    quillfen::testing::TempHome home;
    const fs::path dotfiles = home.home() / "dotfiles";
    fs::create_directories(dotfiles);
    Defaults d("linked", home.tmp() / "defaults");
    fs::create_directories(d.file().parent_path());
    quillfen::testing::writeFile(dotfiles / "linked.json", R"({"kept" : true})");
    fs::create_symlink("../../home/dotfiles/linked.json", d.file());
    ASSERT_EQ(fs::canonical(d.file()), fs::canonical(dotfiles / "linked.json"));
    d.set("k", 1);
    EXPECT_TRUE(fs::is_symlink(d.file()));
    EXPECT_EQ(nlohmann::json::parse(fileBytes(dotfiles / "linked.json")), (nlohmann::json{{"k", 1}, {"kept", true}}));
    // A link whose file is not there yet gets it where it points.
    fs::remove(dotfiles / "linked.json");
    d.set("k", 2);
    EXPECT_TRUE(fs::is_symlink(d.file()));
    EXPECT_EQ(nlohmann::json::parse(fileBytes(dotfiles / "linked.json")), (nlohmann::json{{"k", 2}}));
}

// What the app only remembers survives a store it must not write: in memory.
TEST(DefaultsFile, RememberedValuesStayInMemoryWhenTheFileIsLeftAlone) {
    quillfen::testing::TempHome home;
    Defaults d("remembered", home.tmp() / "defaults");
    quillfen::testing::writeFile(d.file(), "[]");
    d.remember("settingsSection", "runtimes");
    EXPECT_EQ(d.string("settingsSection"), "runtimes");
    EXPECT_EQ(fileBytes(d.file()), "[]");
}
