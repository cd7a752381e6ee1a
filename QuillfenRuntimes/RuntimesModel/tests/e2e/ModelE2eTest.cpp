/*
 * Drives a RuntimesModel through a real installer process against a signed local mirror and checks
 * what the model then shows. The fixture sets the environment and builds the model on a TestMain,
 * whose loop has to be run for posted work to reach the model. One test takes a good release
 * through listing, install, default and removal; the other serves altered bytes and expects a
 * refusal.
 */
#include <gtest/gtest.h>

#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/TestMain.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/e2e/NodeMirror.hpp"

// The model against the real installer's test build, which downloads from a loopback
// HTTPS mirror and checks signatures as the shipped one does.
using namespace quillfen::runtimesclient;
using namespace quillfen::runtimesclient::testkit;

namespace {

class ModelE2e : public ::testing::Test {
protected:
    // Declaration order matters: the mirror needs the home's folder, and destruction runs in
    // reverse, so the model goes before the executor, the mirror and the home.
    qtest::TempHome home;
    NodeMirror mirror{home.root() / "mirror"};
    TestMain main;
    std::unique_ptr<RuntimesModel> model;

    void SetUp() override {
        home.setEnv("QUILLFEN_TESTBED_CONFIG", mirror.settings().string());
        home.setEnv("QUILLFEN_RUNTIMES", mirror.store().string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        auto paths = quillfen::platform::UserPaths::current();
        model = std::make_unique<RuntimesModel>(
            RuntimesHelper(std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed", paths), main, paths);
    }

    // Starts an operation and runs main's tasks until its callback fires. The flag is a plain
    // local, so the callback has to run on this thread. A failed ASSERT leaves only this helper,
    // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void await(const std::function<void(std::function<void()>)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        ASSERT_TRUE(main.runUntil([&] { return done; }));
    }

    const std::vector<InstalledRuntime>& nodes() {
        // Gives the reference something lasting to point at when the map has no entry for node.
        static const std::vector<InstalledRuntime> none;
        auto it = model->installed->find(RuntimeTool::node);
        return it == model->installed->end() ? none : it->second;
    }
};

TEST_F(ModelE2e, ListsInstallsWithProgressSetsDefaultAndRemoves) {
    // Eight MiB arrive as about thirty progress lines.
    std::string archive = mirror.makeArchive(8u << 20);
    // The same bytes are served and listed, so the checksum matches.
    mirror.publish(archive, archive);

    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->refresh(done); }));
    EXPECT_TRUE(*model->loaded);
    EXPECT_EQ(*model->loadError, std::nullopt);
    EXPECT_TRUE(model->nothingInstalled());

    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->loadReleases(RuntimeTool::node, false, done); }));
    const auto* releases = model->remote->at(RuntimeTool::node).loaded();
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 2u);
    EXPECT_EQ(releases->front().version, "22.11.0");
    EXPECT_EQ(releases->front().ltsLabel(), "LTS Jod");

    // A set keeps distinct values only, so repeated progress at one fraction counts once toward
    // the three required below.
    std::set<double> fractions;
    std::vector<std::string> messages;
    bool seenWhileDownloading = false;
    const auto installFolder = mirror.store() / "node/22.11.0";
    // Connected before beginInstall so that the first message, "Finding 22…", is recorded too.
    model->installs.changed.connect([&] {
        auto it = model->installs->find(RuntimeTool::node);
        if (it == model->installs->end()) {
            return;
        }
        const InstallProgress& p = it->second;
        if (p.step != "done") {
            fractions.insert(p.fraction());
        }
        messages.push_back(p.message());
        // A partial download seen while the installer has not yet made the version: the
        // line reached the model as it was written, not at the end of the run.
        if (p.step == "download" && p.total && p.bytes < *p.total && !std::filesystem::exists(installFolder)) {
            seenWhileDownloading = true;
        }
    });
    model->beginInstall(RuntimeTool::node, "22");
    // Waits for both the progress entry to go and the list to show the version, so indexing
    // nodes()[0] below is valid.
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty() && nodes().size() == 1; }));
    EXPECT_TRUE(model->errors->empty()) << model->errors->begin()->second;
    EXPECT_TRUE(seenWhileDownloading);
    EXPECT_GE(fractions.size(), 3u);
    EXPECT_EQ(messages.front(), "Finding 22\u2026");
    // Messages keep the requested "22", while the installed entry carries the resolved 22.11.0.
    EXPECT_EQ(messages.back(), "Installed 22");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Checking 22's checksum and signature\u2026"), messages.end());
    EXPECT_EQ(nodes()[0].version, "22.11.0");
    // Installing alone does not make a version the default; setDefault below does.
    EXPECT_FALSE(nodes()[0].isDefault);
    ASSERT_EQ(nodes()[0].verified.size(), 2u);

    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->setDefault(RuntimeTool::node, "22.11.0", done); }));
    EXPECT_TRUE(model->errors->empty());
    ASSERT_EQ(nodes().size(), 1u);
    EXPECT_TRUE(nodes()[0].isDefault);

    ASSERT_NO_FATAL_FAILURE(await([&](auto done) { model->uninstall(RuntimeTool::node, "22.11.0", done); }));
    EXPECT_TRUE(model->errors->empty());
    EXPECT_TRUE(nodes().empty());
    EXPECT_TRUE(model->nothingInstalled());
    // Checks the disk as well as the model's list.
    EXPECT_FALSE(std::filesystem::exists(installFolder));
}

TEST_F(ModelE2e, TamperedReleaseShowsTheInstallersRefusal) {
    std::string archive = mirror.makeArchive(64u << 10);
    std::string bad = archive;
    // Flips the lowest bit of the middle byte, so 0x41 would become 0x40; the length stays the
    // same.
    bad[bad.size() / 2] ^= 1;
    // The signed checksum list names the good archive while the bad one is served, so the
    // signature holds and the checksum comparison is what fails.
    mirror.publish(bad, archive);
    model->beginInstall(RuntimeTool::node, "22");
    ASSERT_TRUE(main.runUntil([&] { return model->installs->empty() && model->errors->contains(RuntimeTool::node); }));
    using quillfen::runtimes::testkit::sha256Hex;
    EXPECT_EQ(model->errors->at(RuntimeTool::node),
              "verifying node 22.11.0: the download does not match its checksum from the signed SHASUMS256.txt "
              "(expected " + sha256Hex(archive) + ", got " + sha256Hex(bad) + ")");
    // The failed action keeps the version as requested, "22", not the resolved 22.11.0.
    EXPECT_EQ(model->failedActions->at(RuntimeTool::node), (RuntimeAction{RuntimeAction::Kind::install, "22"}));
    // Lets any running refresh finish first, so the check below judges a settled list.
    main.runUntil([&] { return !model->refreshes().running(); });
    EXPECT_TRUE(model->nothingInstalled());
}

} // namespace
