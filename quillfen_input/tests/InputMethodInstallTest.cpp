/*
 * Checks installing, selecting and removing the input method without a real IBus or real waiting.
 * The fixture's System routes each outside effect to the test: engine state goes to FakeSources,
 * while starts, selection runs, pauses and terminations are counted or recorded. Component files
 * are real but lie under a temporary home. A test sets which engines are known, calls install or
 * remove, then checks the files, the recorded state and the order of the log.
 */
#include "quillfen_input/InputMethodInstall.hpp"

#include "testing/TempHome.hpp"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace input = quillfen::input;
namespace qtest = quillfen::testing;
namespace install = quillfen::input::InputMethodInstall;
using Identity = quillfen::input::InputMethodIdentity;

namespace {

// IBus as the install sees it, in memory, with a log of what was done.
class FakeSources final : public input::InputSources {
public:
    // Engines IBus lists, and engines the user has enabled. They are independent: an engine can be
    // known without being enabled.
    std::set<std::string> known, preload;
    // The selected engine; empty means none is selected.
    std::string global;
    bool refuseSelect = false;
    // Holds the changing calls in the order they came; the queries installed, enabled and selected
    // leave no entry.
    std::vector<std::string> log;

    bool installed(const std::string& e) override { return known.contains(e); }
    bool enabled(const std::string& e) override { return preload.contains(e); }
    void enable(const std::string& e) override {
        log.push_back("enable " + e);
        preload.insert(e);
    }
    void disable(const std::string& e) override {
        log.push_back("disable " + e);
        preload.erase(e);
    }
    bool selected(const std::string& e) override { return global == e; }
    // Logged before the refusal, so a refused attempt shows in the log too while the selected
    // engine stays as it was.
    bool select(const std::string& e) override {
        log.push_back("select " + e);
        if (refuseSelect) {
            return false;
        }
        global = e;
        return true;
    }
    void deselect(const std::string& e) override {
        log.push_back("deselect " + e);
        // Deselecting an engine that is not the selected one leaves the selection alone.
        if (global == e) {
            global.clear();
        }
    }
};

} // namespace

class InputMethodInstallTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    FakeSources sources;
    // Computed from home, so home has to be declared above it.
    fs::path contents = home.root() / "Quillfen.app/Contents";
    int starts = 0;
    int selects = 0;
    std::vector<std::string> terminated;
    // Total of the pauses asked for. It serves as the tests' clock, as no real time passes.
    std::chrono::milliseconds slept{0};
    // Holds a pointer to sources and lambdas that capture the fixture. Tests replace single
    // members to change one behaviour and keep the rest.
    install::System system{
        .sources = &sources,
        .start = [this](const fs::path&) { ++starts; },
        // The real program's select: enable first, then select.
        .runSelect =
            [this](const fs::path& program) {
                ++selects;
                EXPECT_EQ(program, install::program(contents));
                // The program path is the same for both identities, so the one to act on is read
                // from the enabled engines: normal if it is enabled, otherwise staging. With
                // nothing enabled this picks staging, so a normal install gets through here only
                // when its engine was enabled beforehand.
                const std::string id = sources.preload.contains(Identity::normal().sourceID)
                                           ? Identity::normal().sourceID
                                           : Identity::staging().sourceID;
                if (!sources.installed(id)) {
                    return 1;
                }
                if (!sources.enabled(id)) {
                    sources.enable(id);
                    // Enabling counts as an unfinished run: status 1 tells the caller to run it
                    // again, and that next run selects.
                    return 1;
                }
                // Parsed as (selected or select) ? 0 : 1. An engine already selected gives 0
                // without another select in the log.
                return sources.selected(id) || sources.select(id) ? 0 : 1;
            },
        .sleep = [this](std::chrono::milliseconds d) { slept += d; },
        .terminate = [this](const Identity& id) { terminated.push_back(id.sourceID); },
    };

    // The owner's execute permission matters, since install refuses a program without it. The
    // script's content does not, because start and runSelect are replaced.
    void makeProgram() {
        qtest::writeFile(install::program(contents), "#!/bin/sh\n");
        fs::permissions(install::program(contents), fs::perms::owner_all);
    }
    fs::path file(const Identity& id) { return install::componentFile(id, home.paths()); }
    // The message of the install's failure; none when it succeeded.
    std::optional<std::string> installFailure(const Identity& id) {
        // Catches install::Failure alone; any other exception leaves the helper and fails the
        // test.
        try {
            install::install(id, contents, home.paths(), system);
            return std::nullopt;
        } catch (const install::Failure& failure) {
            return failure.what();
        }
    }
};

TEST_F(InputMethodInstallTest, ComponentText) {
    // The path has a space, an ampersand and an apostrophe. Single quotes hold the space together,
    // and the apostrophe becomes '\'', which closes the quote, adds an escaped apostrophe and
    // opens it again.
    const std::string text = install::componentText(Identity::normal(), "/opt/Q & A/it's/quillfen-input");
    EXPECT_NE(text.find("\t<name>dev.quillfen.inputmethod.Quillfen</name>\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t<name>dev.quillfen.inputmethod.Quillfen</name>\n"), std::string::npos);
    // Quoted for IBus's shell-like split, then escaped for XML.
    EXPECT_NE(text.find("<exec>'/opt/Q &amp; A/it'\\''s/quillfen-input' --ibus</exec>"), std::string::npos);
    EXPECT_EQ(file(Identity::staging()),
              home.data() / "ibus/component/dev.quillfen.inputmethod.QuillfenStaging.xml");
}

TEST_F(InputMethodInstallTest, NoProgramNoInstall) {
    EXPECT_EQ(installFailure(Identity::normal()), "this build of Quillfen has no input method");
    qtest::writeFile(install::program(contents), "not executable");
    fs::permissions(install::program(contents), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(install::install(Identity::normal(), contents, home.paths(), system), install::Failure);
    // Both refusals came before anything was written: not even the component folder exists.
    EXPECT_FALSE(fs::exists(install::componentFolder(home.paths())));
}

TEST_F(InputMethodInstallTest, InstallsEnablesAndSelects) {
    makeProgram();
    // The engine registers itself when started.
    system.start = [this](const fs::path& program) {
        EXPECT_EQ(program, install::program(contents));
        ++starts;
        // Makes the engine listed as a result of the start, which is what install waits for before
        // it selects.
        sources.known.insert(Identity::normal().sourceID);
    };
    install::install(Identity::normal(), contents, home.paths(), system);
    EXPECT_EQ(qtest::readFile(file(Identity::normal())),
              install::componentText(Identity::normal(), install::program(contents)));
    struct stat st {};
    ASSERT_EQ(::stat(file(Identity::normal()).c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may write, everyone
    // may read.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(sources.global, Identity::normal().sourceID);
    EXPECT_TRUE(install::isLinked(home.paths()));

    // Again: the file is left as it is, nothing is started.
    const auto stamp = fs::last_write_time(file(Identity::normal()));
    install::install(Identity::normal(), contents, home.paths(), system);
    EXPECT_EQ(fs::last_write_time(file(Identity::normal())), stamp);
    EXPECT_EQ(starts, 1);
}

TEST_F(InputMethodInstallTest, AnEngineIBusNeverListsFails) {
    makeProgram();
    // The default start only counts, so the engine stays unlisted and install gives up waiting. It
    // then fails without trying a selection.
    EXPECT_EQ(installFailure(Identity::normal()), "IBus did not accept the input method");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(selects, 0);
}

// A busy machine: the engine is listed only some seconds after it was started.
TEST_F(InputMethodInstallTest, AnEngineListedSecondsLaterIsInstalled) {
    makeProgram();
    system.sleep = [this](std::chrono::milliseconds d) {
        slept += d;
        // The engine appears once the requested pauses add up to 5 seconds, so install has to keep
        // polling at least that long after the start.
        if (slept >= std::chrono::seconds(5)) {
            sources.known.insert(Identity::normal().sourceID);
        }
    };
    EXPECT_EQ(installFailure(Identity::normal()), std::nullopt);
    EXPECT_EQ(sources.global, Identity::normal().sourceID);
}

TEST_F(InputMethodInstallTest, TenSelectionsThenFailure) {
    makeProgram();
    sources.known.insert(Identity::normal().sourceID);
    sources.refuseSelect = true;
    EXPECT_EQ(installFailure(Identity::normal()), "IBus did not turn the input method on; try again in a moment");
    EXPECT_EQ(selects, 10);
    // Ten attempts have nine gaps between them, one second each on average, with no pause after
    // the last. The engine was known from the beginning, so no waiting for the listing is added
    // and nothing is started.
    EXPECT_EQ(slept, std::chrono::seconds(9));
    EXPECT_EQ(starts, 0);
}

TEST_F(InputMethodInstallTest, SomethingElseInTheWay) {
    makeProgram();
    sources.known.insert(Identity::normal().sourceID);
    // A file at our path that names another component belongs to someone else. Install must fail
    // and leave its text alone, isLinked must not count it, and remove must not delete it.
    qtest::writeFile(file(Identity::normal()), "<component><name>someone.else</name></component>\n");
    EXPECT_EQ(installFailure(Identity::normal()),
              file(Identity::normal()).string() + " is not Quillfen's input method file; move it away first");
    EXPECT_EQ(qtest::readFile(file(Identity::normal())), "<component><name>someone.else</name></component>\n");
    EXPECT_FALSE(install::isLinked(home.paths()));
    EXPECT_FALSE(install::remove(home.paths(), false, system));
    EXPECT_TRUE(fs::exists(file(Identity::normal())));
}

TEST_F(InputMethodInstallTest, StagingRemovesTheNormalOneFirst) {
    makeProgram();
    sources.known = {Identity::normal().sourceID, Identity::staging().sourceID};
    install::install(Identity::normal(), contents, home.paths(), system);
    // Drops the entries of the first install, so the log below shows the switch to staging alone.
    sources.log.clear();
    install::install(Identity::staging(), contents, home.paths(), system);
    EXPECT_FALSE(fs::exists(file(Identity::normal())));
    EXPECT_TRUE(fs::exists(file(Identity::staging())));
    EXPECT_EQ(terminated, std::vector<std::string>{Identity::normal().sourceID});
    // The order matters: the old engine is deselected and disabled before the new one is enabled
    // and selected, so the two are not enabled together.
    const std::vector<std::string> expected = {
        "deselect " + Identity::normal().sourceID, "disable " + Identity::normal().sourceID,
        "enable " + Identity::staging().sourceID, "select " + Identity::staging().sourceID};
    EXPECT_EQ(sources.log, expected);
    EXPECT_EQ(sources.global, Identity::staging().sourceID);
}

TEST_F(InputMethodInstallTest, Remove) {
    // Nothing linked, not forced: nothing at all.
    sources.known.insert(Identity::normal().sourceID);
    EXPECT_FALSE(install::remove(home.paths(), false, system));
    EXPECT_TRUE(sources.log.empty());
    EXPECT_TRUE(terminated.empty());

    // Forced without links: sources still deselected and disabled, engines ended; true
    // only because a source existed.
    sources.preload = {"xkb:us::eng", Identity::normal().sourceID};
    EXPECT_TRUE(install::remove(home.paths(), true, system));
    EXPECT_EQ(sources.preload, std::set<std::string>{"xkb:us::eng"});
    // Both identities are ended, although only the normal one was known.
    EXPECT_EQ(terminated.size(), 2u);
    sources.known.clear();
    // Forced again with no known engine: there was no source to remove, so the result is false.
    EXPECT_FALSE(install::remove(home.paths(), true, system));

    // Now a real installation removed without force: the component file is enough to make remove
    // act, and it undoes the file, the enabling and the selection.
    makeProgram();
    sources.known.insert(Identity::normal().sourceID);
    install::install(Identity::normal(), contents, home.paths(), system);
    ASSERT_TRUE(install::isLinked(home.paths()));
    EXPECT_TRUE(install::remove(home.paths(), false, system));
    EXPECT_FALSE(install::isLinked(home.paths()));
    EXPECT_FALSE(fs::exists(file(Identity::normal())));
    EXPECT_EQ(sources.preload, std::set<std::string>{"xkb:us::eng"});
    EXPECT_TRUE(sources.global.empty());
}
