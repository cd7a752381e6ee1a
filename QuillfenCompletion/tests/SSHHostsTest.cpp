/*
 * Checks how host names are gathered from the ssh config, the files it includes and known_hosts,
 * then offered as suggestions. Config hosts come first in reading order, with included files read
 * at the point of their Include line, and known hosts follow. A name found twice is kept once.
 * Other tests cover user prefixes, limits on includes and line parsing, and the last one checks
 * when hosts already read may be reused without touching the disk.
 */
#include "QuillfenCompletion/SSHHosts.hpp"

#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "QuillfenCompletion/tests/SuggestionNames.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::completion;
using quillfen::completion::test::names;
namespace fs = std::filesystem;
using quillfen::testing::TempHome;
using quillfen::testing::writeFile;

TEST(SSHHosts, ConfigIncludesAndKnownHosts) {
    TempHome home;
    fs::path ssh = home.home() / ".ssh";
    // Each line tries one form: patterns and negated names are left out, keywords ignore case and
    // may be followed by an equals sign, and a quoted name with a space is no host. A carriage
    // return at a line end is dropped, and the Unicode line separator starts a new line.
    writeFile(ssh / "config",
              "Host alpha beta web-* !gamma\n"
              "  HostName 10.0.0.1\n"
              "HOST=delta\n"
              "host = \"has space\" \"quoted\" # comment\n"
              "Include conf.d/*.conf\n"
              "Include ~/extra/ssh.conf\r\n"
              "Match host x\n"
              "  Host inblock\n"
              "Host last\xE2\x80\xA8Host afterLS\n");
    writeFile(ssh / "conf.d/b.conf", "Host fromB\n");
    writeFile(ssh / "conf.d/a.conf", "Host fromA alpha\n");
    writeFile(ssh / "conf.d/skip.txt", "Host nope\n");
    writeFile(home.home() / "extra/ssh.conf", "Host extra\n");
    // Hashed names, marked lines, wildcards and bracketed names with a port give no suggestion; a
    // comma separates several names for one key.
    writeFile(ssh / "known_hosts",
              "known.example,192.168.1.5 ssh-ed25519 AAAA\n"
              "|1|hashed= ssh-rsa AAAA\n"
              "@cert-authority *.example ssh-rsa AAAA\n"
              "# comment\n"
              "[bracket.example]:2222 ssh-rsa AAAA\n"
              "alpha ssh-rsa AAAA\n"
              "  known.example ssh-rsa BBBB\n");
    SSHHosts hosts(home.home().string());
    auto list = hosts.suggestions("");
    // Files matching a pattern are read in name order, so fromA precedes fromB although b.conf was
    // written first. The alpha in a.conf and in known_hosts adds nothing, as the config already
    // named it.
    EXPECT_EQ(names(list), (std::vector<std::string>{"alpha", "beta", "delta", "quoted", "fromA", "fromB", "extra",
                                                     "inblock", "last", "afterLS", "known.example", "192.168.1.5"}));
    EXPECT_EQ(list[0].description, "Host in ssh config");
    EXPECT_EQ(list[0].priority, 90);
    EXPECT_EQ(list.back().description, "Known host");
    EXPECT_EQ(list.back().priority, 50);
    EXPECT_EQ(list.back().type, std::nullopt);

    // A new file matching the Include pattern is noticed.
    writeFile(ssh / "conf.d/c.conf", "Host fromC\n");
    auto again = names(hosts.hosts());
    EXPECT_NE(std::find(again.begin(), again.end(), "fromC"), again.end());
}

TEST(SSHHosts, UserPrefixes) {
    TempHome home;
    writeFile(home.home() / ".ssh/config", "Host box\n");
    SSHHosts hosts(home.home().string());
    EXPECT_EQ(names(hosts.suggestions("root@b")), std::vector<std::string>{"root@box"});
    // The user part starts after the equals sign, so the option text is not repeated in the
    // suggestion. The typed x does not filter the hosts, as box does not begin with it.
    EXPECT_EQ(names(hosts.suggestions("-oProxyJump=me@x")), std::vector<std::string>{"me@box"});
    EXPECT_EQ(names(hosts.suggestions("bo")), std::vector<std::string>{"box"});
    // The prefix runs through the last @, so a user name may itself contain one.
    EXPECT_EQ(SSHHosts::userPrefix("a@b@c"), "a@b@");
    EXPECT_EQ(SSHHosts::userPrefix("-l"), "");
    EXPECT_EQ(sshUserPrefix("-J@x"), "-J@");
}

TEST(SSHHosts, MissingFolderThenCreated) {
    TempHome home;
    SSHHosts hosts(home.home().string());
    EXPECT_TRUE(hosts.hosts().empty());
    writeFile(home.home() / ".ssh/config", "Host late\n");
    // The same object must find the new file, so the earlier empty result cannot be final.
    EXPECT_EQ(names(hosts.hosts()), std::vector<std::string>{"late"});
}

TEST(SSHHosts, IncludeLoopsStopAtTheLimits) {
    TempHome home;
    fs::path ssh = home.home() / ".ssh";
    writeFile(ssh / "config", "Include loop\nHost main\n");
    writeFile(ssh / "loop", "Host looped\nInclude loop\n");
    SSHHosts hosts(home.home().string());
    auto list = names(hosts.hosts());
    // The looping file is read more than once, but its host is listed once, and reading still
    // returns to the config for main.
    EXPECT_EQ(list, (std::vector<std::string>{"looped", "main"}));

    // Wide includes: 70 files, only 64 visited in all (the main file included); the
    // file whose Include hits the limit stops there, so its later lines are not read.
    std::string wide = "Include w/*\nHost tail\n";
    writeFile(ssh / "config", wide);
    for (int i = 0; i < 70; ++i) {
        char name[16];
        // Two digits make name order match number order; without the zero, w/10 would come before
        // w/2 and the last host read would differ.
        std::snprintf(name, sizeof name, "w/%02d", i);
        writeFile(ssh / name, "Host h" + std::to_string(i) + "\n");
    }
    SSHHosts wideHosts(home.home().string());
    auto wideList = names(wideHosts.hosts());
    // The main file uses one of the 64 visits, which leaves 63 included files, h0 to h62. The
    // config stops at its Include, so tail is missing.
    EXPECT_EQ(wideList.size(), 63u);
    EXPECT_EQ(wideList.front(), "h0");
    EXPECT_EQ(wideList.back(), "h62");
}

TEST(SSHHosts, LineParsing) {
    auto line = SSHHosts::parseLine("  HoSt=a \"\" b#c \"d e\" #rest");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->keyword, "host");
    // A # starts a comment only at the beginning of a word, so b#c stays whole, and an empty pair
    // of quotes still counts as an argument.
    EXPECT_EQ(line->arguments, (std::vector<std::string>{"a", "", "b#c", "d e"}));
    EXPECT_FALSE(SSHHosts::parseLine("   # comment").has_value());
    EXPECT_FALSE(SSHHosts::parseLine("   ").has_value());
    for (const char* bad : {"", "-x", "a b", "a*", "a?", "!a", "a,b", "[a]", "a:1", "a\x7f"}) {
        EXPECT_FALSE(SSHHosts::isHostName(bad)) << bad;
    }
    EXPECT_TRUE(SSHHosts::isHostName("h\xC3\xA9.example"));
}

// Hosts read before answer from memory while nothing they were read from changes: the
// config, a file it includes, a folder an Include pattern lists, known_hosts.
TEST(SSHHosts, HeldHostsAnswerFromMemoryUntilWhatTheyWereReadFromChanges) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& ssh)> change;
        const char* added;
    };
    // The last case creates a file that was absent at the first read, so its absence has to be
    // watched as well.
    const Case cases[] = {
        {"the config edited", [](const fs::path& ssh) { writeFile(ssh / "config", "Host one\nInclude conf.d/*\nHost two\n"); },
         "two"},
        {"an included file edited", [](const fs::path& ssh) { writeFile(ssh / "conf.d/a", "Host inA more\n"); }, "more"},
        {"a file added where a pattern looks", [](const fs::path& ssh) { writeFile(ssh / "conf.d/b", "Host inB\n"); },
         "inB"},
        {"known_hosts made", [](const fs::path& ssh) { writeFile(ssh / "known_hosts", "seen.example ssh-ed25519 AAAA\n"); },
         "seen.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const fs::path ssh = home.home() / ".ssh";
        writeFile(ssh / "config", "Host one\nInclude conf.d/*\n");
        writeFile(ssh / "conf.d/a", "Host inA\n");
        SSHHosts hosts(home.home().string(), std::make_shared<quillfen::platform::ChangeWatch>());
        EXPECT_FALSE(hosts.suggestionsInMemory("")) << "nothing was read yet";
        const auto read = hosts.suggestions("");
        EXPECT_EQ(names(read), (std::vector<std::string>{"one", "inA"}));
        // What is held is the hosts rather than finished suggestions: they were read with no
        // prefix, yet can be answered with me@.
        auto held = hosts.suggestionsInMemory("me@");
        ASSERT_TRUE(held);
        EXPECT_EQ(names(*held), (std::vector<std::string>{"me@one", "me@inA"}));

        c.change(ssh);
        // The check follows the write directly, without a wait, so a change must be noticed at the
        // moment of asking. The ordinary call below reads again and makes the hosts available from
        // memory once more.
        EXPECT_FALSE(hosts.suggestionsInMemory("")) << "a change is read again";
        const auto changed = hosts.suggestions("");
        const auto changedNames = names(changed);
        EXPECT_NE(std::find(changedNames.begin(), changedNames.end(), c.added), changedNames.end());
        held = hosts.suggestionsInMemory("");
        ASSERT_TRUE(held);
        EXPECT_EQ(names(*held), names(changed));
    }
}
