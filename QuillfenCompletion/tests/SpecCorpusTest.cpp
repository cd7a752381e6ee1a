/*
 * Checks how a folder of exported spec files becomes one that SpecStore can open. add() copies the
 * files that read as specs and reports others with a reason. writeIndex() looks through the target
 * folder itself and writes the index.json that the store's constructor needs, so it has to run
 * after the files are in place.
 */
#include "QuillfenCompletion/SpecCorpus.hpp"
#include "QuillfenCompletion/SpecStore.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/TempHome.hpp"

using namespace quillfen::completion;
namespace fs = std::filesystem;
using quillfen::testing::readFile;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

namespace {

// An exported folder: specs that read (one in a subfolder, one without a description),
// and files the spec reader refuses.
struct Exported {
    TempHome home;
    fs::path from = home.root() / "exported";
    fs::path to = home.root() / "specs";

    // The pipe is made last because mkfifo fails unless its folder exists, and the files written
    // before it see to that.
    Exported() {
        writeFile(from / "tool.json", R"({"name": "tool", "description": "A tool\nmore text", "unknown": 1})");
        writeFile(from / "aws/s3.json", R"({"name": "s3", "description": "Buckets"})");
        writeFile(from / "bare.json", R"({"name": "bare"})");
        writeFile(from / "list.json", "[1, 2]");
        writeFile(from / "broken.json", "{\"name\": ");
        writeFile(from / "notes.txt", "not a spec file");
        writeFile(from / "index.json", R"({"completions": ["nothing"]})");
        ::mkfifo((from / "pipe.json").c_str(), 0600);
    }
};

// Joins the bare file name and the reason, so expectations stay free of the temporary path.
std::vector<std::string> skippedFiles(const std::vector<SpecCorpus::Skipped>& skipped) {
    std::vector<std::string> out;
    for (const auto& s : skipped) {
        out.push_back(s.file.filename().string() + ": " + s.reason);
    }
    return out;
}

} // namespace

TEST(SpecCorpus, AddsWhatReadsAndReportsTheRest) {
    Exported e;
    const auto report = SpecCorpus::add(e.from, e.to);
    EXPECT_EQ(report.added, (std::vector<std::string>{"aws/s3", "bare", "tool"}));
    EXPECT_EQ(skippedFiles(report.skipped),
              (std::vector<std::string>{"broken.json: not a completion spec", "list.json: not a completion spec",
                                        "pipe.json: not a regular file"}));
    // Copied unchanged, the unknown key included.
    EXPECT_EQ(readFile(e.to / "tool.json"), readFile(e.from / "tool.json"));
    EXPECT_FALSE(fs::exists(e.to / "list.json"));
    // The exported index names a spec that is not there, so copying it would promise something the
    // store cannot load.
    EXPECT_FALSE(fs::exists(e.to / "index.json"));
}

TEST(SpecCorpus, IndexListsExactlyTheSpecsPresentAndTheStoreOpensIt) {
    Exported e;
    SpecCorpus::add(e.from, e.to);
    writeFile(e.to / "stray.json", "[]"); // a file put there by hand
    std::vector<SpecCorpus::Skipped> skipped;
    // The count covers the three good specs. stray.json did not come through add(), but
    // writeIndex() reads what is in the folder and reports it.
    EXPECT_EQ(SpecCorpus::writeIndex(e.to, skipped), 3u);
    EXPECT_EQ(skippedFiles(skipped), (std::vector<std::string>{"stray.json: not a completion spec"}));
    // Both sides are parsed, so key order and white space do not matter. Descriptions keep their
    // first line, which turns `A tool\nmore text` into `A tool`, and bare has no entry because it
    // has no description.
    EXPECT_EQ(nlohmann::json::parse(readFile(e.to / "index.json")), nlohmann::json::parse(R"({
        "completions": ["aws/s3", "bare", "tool"],
        "descriptions": {"aws/s3": "Buckets", "tool": "A tool"}})"));

    SpecStore store(e.to);
    EXPECT_EQ(store.commands(), (std::set<std::string>{"aws/s3", "bare", "tool"}));
    // The store's key is the path, while the loaded spec keeps the name from its file, s3.
    ASSERT_TRUE(store.spec("aws/s3"));
    EXPECT_EQ(store.spec("aws/s3")->info.names, (std::vector<std::string>{"s3"}));
}

TEST(SpecCorpus, AnEmptyFolderGivesAnEmptyIndexAndAMissingOneThrows) {
    TempHome home;
    fs::create_directories(home.root() / "empty");
    std::vector<SpecCorpus::Skipped> skipped;
    // An empty folder still gets an index file; without one, opening the store on the next line
    // would throw.
    EXPECT_EQ(SpecCorpus::writeIndex(home.root() / "empty", skipped), 0u);
    EXPECT_TRUE(SpecStore(home.root() / "empty").commands().empty());
    EXPECT_THROW(SpecCorpus::add(home.root() / "missing", home.root() / "to"), fs::filesystem_error);
}
