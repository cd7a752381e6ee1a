#include <gtest/gtest.h>

#include "runtimes/src/Launch.hpp"
#include "runtimes/src/StoreCommands.hpp"

using namespace quillfen::runtimes;

namespace {

TEST(Launch, CandidatesNeverIncludeTheCurrentFolder) {
    struct Case {
        const char* name;
        std::string program;
        std::string path;
        std::vector<std::string> files;
    } cases[] = {
        {"entries in order", "ls", "/usr/bin:/bin", {"/usr/bin/ls", "/bin/ls"}},
        {"empty entries skipped", "ls", ":/usr/bin::/bin:", {"/usr/bin/ls", "/bin/ls"}},
        {"empty PATH", "ls", "", {}},
        {"only colons", "ls", "::", {}},
        {"trailing slash kept once", "ls", "/opt/x/", {"/opt/x/ls"}},
        {"a word with a slash is used as it is", "./ls", "/usr/bin", {"./ls"}},
        {"an empty word", "", "/usr/bin", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch::candidates(c.program, c.path), c.files) << c.name;
    }
}

TEST(Launch, ExecPathKeepsUsableEntriesOrFallsBackToTheDefault) {
    const std::string fallback = launch::defaultPath();
    ASSERT_FALSE(fallback.empty());
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::string current;
        std::string expected;
    } cases[] = {
        {"store entries go", {"/s/node/22/bin"}, "/s:/s/go/1/bin:/usr/bin", "/s/node/22/bin:/usr/bin"},
        {"a sibling of the store stays", {}, "/s-other/bin:/bin", "/s-other/bin:/bin"},
        {"one entry that is not UTF-8", {}, "/usr/bin:/bin:/opt/caf\xE9", "/usr/bin:/bin"},
        {"not UTF-8 in the middle", {}, "/opt/caf\xE9:/usr/bin", "/usr/bin"},
        {"empty PATH", {}, "", fallback},
        {"only empty entries", {}, "::", fallback},
        {"nothing usable, new folders first", {"/s/node/22/bin"}, "/opt/\xFF", "/s/node/22/bin:" + fallback},
        {"only store entries", {}, "/s/node/22/bin", fallback},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::exec_path(c.folders, c.current, "/s/"), c.expected) << c.name;
    }
}

} // namespace
