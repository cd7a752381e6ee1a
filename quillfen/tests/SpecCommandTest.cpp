/*
 * Tests the spec command, which asks the runtimes installer for its completion spec, merges that
 * with the tool's own command tree and prints the result. InstallerRunner gives the installer's
 * answer, so no program is started, and runSpec wraps one run with fixed paths and string outputs.
 * The last test collects texts from the printed spec and from the settings catalog and searches
 * them for macOS wording.
 */
#include "QuillfenLook/SettingsSources.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "cli-commands/CommandTree.hpp"
#include "cli-commands/CompletionSpec.hpp"
#include "platform/Clock.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/UserPaths.hpp"
#include "quillfen/Dispatch.hpp"
#include "testing/TempHome.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quillfen::tool;
using quillfen::platform::SubprocessOptions;
using quillfen::platform::SubprocessResult;

namespace {

// Answers for quillfen-runtimes with a canned result, or fails to start it.
class InstallerRunner : public quillfen::platform::ProcessRunner {
public:
    // The answer is a function, not a stored result, so that a case can throw in place of
    // returning.
    explicit InstallerRunner(std::function<SubprocessResult()> answer) : answer_(std::move(answer)) {}
    SubprocessResult run(const SubprocessOptions& options) const override {
        // Recorded before answering, so a call whose answer throws is still kept.
        calls.push_back(options.argv);
        return answer_();
    }
    mutable std::vector<std::vector<std::string>> calls;

private:
    std::function<SubprocessResult()> answer_;
};

SubprocessResult exited(int status, std::string out, std::string err = "") {
    SubprocessResult result;
    result.exitCode = status;
    result.stdoutData = std::move(out);
    result.stderrData = std::move(err);
    return result;
}

struct SpecRun {
    int status;
    std::string out;
    std::string err;
};

// The installer is "/bin/true" by QUILLFEN_RUNTIMES_BIN; the runner answers for it.
SpecRun runSpec(const InstallerRunner& runner) {
    const quillfen::platform::UserPaths paths({{"HOME", "/nonexistent"}, {"QUILLFEN_RUNTIMES_BIN", "/bin/true"}});
    StringOutput out, err;
    const quillfen::platform::SteadyClock clock{};
    const ToolContext context{
        .programName = "qf", .out = out, .err = err, .paths = paths, .processes = runner, .clock = clock};
    const int status = runTool({"spec"}, context);
    return {status, out.text(), err.text()};
}

// The xcode entry is needed for a successful run: a spec without it is refused, as the "no xcode"
// case below shows.
const std::string installer =
    R"({"subcommands": [{"name": "install", "description": "Install"},
                         {"name": "xcode", "subcommands": [{"name": "select"}]}]})";

} // namespace

TEST(SpecCommand, PrintsTheMergedSpecOfTheToolsOwnTree) {
    // The newline after the JSON makes no difference: the expected text is merged from the same
    // spec without it.
    InstallerRunner runner([] { return exited(0, installer + "\n", "a note\n"); });
    const SpecRun run = runSpec(runner);
    EXPECT_EQ(run.status, 0);
    // The expected text comes from the same merge function, so this checks what the command feeds
    // into it and prints, not the merging itself.
    EXPECT_EQ(run.out, quillfen::cli::CompletionSpec::merged(quillfen::cli::CommandTree::root(), installer) + "\n");
    // The root keeps its own name, whatever the tool was started as.
    EXPECT_NE(run.out.find("\"name\" : \"quillfen\""), std::string::npos);
    // The installer's notes are passed on even when the run succeeds.
    EXPECT_EQ(run.err, "a note\n");
    EXPECT_EQ(runner.calls, (std::vector<std::vector<std::string>>{{"/bin/true", "completion-spec"}}));
}

TEST(SpecCommand, FailuresPrintNothing) {
    struct Case {
        std::string name;
        std::function<SubprocessResult()> answer;
        std::string err;
    };
    // Each case breaks one step. The first answer holds a usable spec, so only its status 3 can
    // cause the failure. The text [] is valid JSON but an array, the third spec lacks xcode, and
    // the last answer throws as a failed start would. The installer's own status is named in the
    // message, while the tool returns 1.
    const std::vector<Case> cases{
        {"exit status", [] { return exited(3, installer); },
         "qf: /bin/true completion-spec exited with status 3; no spec printed\n"},
        {"not an object", [] { return exited(0, "[]\n"); },
         "qf: quillfen-runtimes completion-spec: not a JSON object; no spec printed\n"},
        {"no xcode", [] { return exited(0, R"({"subcommands": [{"name": "install"}]})"); },
         "qf: quillfen-runtimes completion-spec: no xcode command; no spec printed\n"},
        {"cannot start",
         []() -> SubprocessResult { throw quillfen::platform::SystemError("spawn", "/bin/true", EACCES); },
         "qf: cannot run /bin/true: " + std::string(std::strerror(EACCES)) + "\n"},
    };
    for (const auto& c : cases) {
        InstallerRunner runner(c.answer);
        const SpecRun run = runSpec(runner);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

namespace {

// Every string in a JSON document.
void collectStrings(const nlohmann::json& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        // Iterating over a JSON object visits its values and not its keys, so key names are not
        // collected. Numbers, booleans and nulls fall through both branches.
        for (const auto& item : value) {
            collectStrings(item, out);
        }
    }
}

} // namespace

// What the tool says runs on Linux: no help or message text names macOS, its fonts or
// its apps, but the texts about Xcode, which stays what it is.
TEST(SpecCommand, NoShippedTextNamesMacOnlyThings) {
    const InstallerRunner runner([] { return exited(0, installer); });
    const SpecRun spec = runSpec(runner);
    // Parsing the output of a failed run would throw, so the test stops here and shows the error
    // text.
    ASSERT_EQ(spec.status, 0) << spec.err;
    std::vector<std::string> texts;
    collectStrings(nlohmann::json::parse(spec.out), texts);
    // Taken before the catalog's texts join the same list, so the size of the spec's share can be
    // checked by itself.
    const size_t fromSpec = texts.size();
    quillfen::settings::CatalogSources sources;
    // A home of its own: the user's own themes and colour schemes are not shipped text.
    const quillfen::testing::TempHome home;
    quillfen::look::SettingsSources::addAll(sources, home.paths());
    auto infos = quillfen::settings::SettingsCatalog::infos(sources);
    const auto patterns = quillfen::settings::SettingsCatalog::textPartPatterns(sources);
    infos.insert(infos.end(), patterns.begin(), patterns.end());
    for (const auto& info : infos) {
        // Missing details become an empty string, which cannot contain any of the words searched
        // for.
        texts.insert(texts.end(), {info.summary, info.details.value_or(""), info.valueSyntax});
        for (const auto& value : info.values) {
            texts.push_back(value.summary);
        }
    }
    // These minimums keep the search meaningful: with few or no texts collected, the loops below
    // would pass without checking much.
    ASSERT_GT(fromSpec, 500u);
    ASSERT_GT(infos.size(), 200u);
    for (const char* word : {"macOS", "this Mac", "Font Book", "SF Mono", "SF Symbols"}) {
        for (const auto& text : texts) {
            // The search is case-sensitive, so both spellings are tried; a match exempts the whole
            // text from the check.
            if (text.find("Xcode") != std::string::npos || text.find("xcode") != std::string::npos) {
                continue;
            }
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
        }
    }
}
