/*
 * Checks the two text scanners behind the peer check without starting a process: strings laid out
 * like a process's environment and its maps file go in, and a yes or no comes out. In both tables,
 * true means that code from elsewhere was found.
 */
#include "privileged-protocol/PeerCheck.hpp"

#include <gtest/gtest.h>
#include <string>

using quillfen::privileged::environmentLoadsCode;
using quillfen::privileged::mapsForeignCode;

namespace {

std::string block(std::initializer_list<std::string> entries) {
    std::string block;
    // Appending the character keeps the NUL; a "\0" literal would add nothing. Each entry thus
    // ends the way the kernel lists it in /proc/<pid>/environ.
    for (const auto& entry : entries) block += entry + '\0';
    return block;
}

} // namespace

TEST(PeerCheck, AnEnvironmentThatAsksTheLoaderForCodeIsSeen) {
    struct Case {
        const char* name;
        std::string environment;
        bool loads;
    };
    // The LD_AUDIT case passes its length, as the string would otherwise end at the inner NUL: 10
    // characters, the NUL and 18 more make 29. Variables set to an empty value count as harmless,
    // and names have to match from their first character.
    const Case cases[] = {
        {"plain", block({"HOME=/root", "PATH=/usr/bin"}), false},
        {"empty", "", false},
        {"LD_PRELOAD", block({"HOME=/root", "LD_PRELOAD=/tmp/x.so"}), true},
        {"LD_AUDIT last, without a final NUL", std::string("HOME=/root\0LD_AUDIT=/tmp/a.so", 29), true},
        {"LD_LIBRARY_PATH", block({"LD_LIBRARY_PATH=/tmp/lib"}), true},
        {"set but empty", block({"LD_PRELOAD=", "LD_LIBRARY_PATH="}), false},
        {"a name that only ends like one", block({"XLD_PRELOAD=/tmp/x.so", "MY_LD_AUDIT=/a"}), false},
        {"harmless loader variables", block({"LD_BIND_NOW=1", "LD_DEBUG=libs"}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(environmentLoadsCode(c.environment), c.loads) << c.name;
    }
}

TEST(PeerCheck, OnlyCodeFromTheBundleAndTheSystemLibrariesIsAllowed) {
    // It lies in Contents/MacOS, so the folder allowed is Contents, which also takes in the
    // PlugIns case.
    const std::string exe = "/home/u/.local/opt/Quillfen.app/Contents/MacOS/Quillfen";
    const std::string head = "7f0000000000-7f0000001000 ";
    struct Case {
        const char* name;
        std::string line;
        bool foreign;
    };
    // The permissions decide first: /tmp/evil.so is fine as "r--p" and foreign as "r-xp". Folders
    // have to match whole, so "/usr/lib-evil" is not "/usr/lib". The " (deleted)" mark alone
    // condemns nothing: a replaced system library passes, while the memfd fails.
    const Case cases[] = {
        {"the executable", head + "r-xp 00000000 08:01 11 " + std::string(20, ' ') + exe, false},
        {"a plugin in the bundle", head + "r-xp 00000000 08:01 12 /home/u/.local/opt/Quillfen.app/Contents/PlugIns/a.so",
         false},
        {"a system library", head + "r-xp 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libc.so.6", false},
        {"a system library replaced by an upgrade",
         head + "r-xp 00000000 08:01 13 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6 (deleted)", false},
        {"/lib64's loader", head + "r-xp 00000000 08:01 14 /lib64/ld-linux-x86-64.so.2", false},
        {"anonymous code", head + "r-xp 00000000 00:00 0 ", false},
        {"the vdso", head + "r-xp 00000000 00:00 0 [vdso]", false},
        {"data from elsewhere", head + "r--p 00000000 08:01 15 /tmp/evil.so", false},
        {"a font", head + "r--s 00000000 08:01 16 /home/u/.fonts/a.ttf", false},
        {"code from /tmp", head + "r-xp 00000000 08:01 17 /tmp/evil.so", true},
        {"code beside the bundle", head + "r-xp 00000000 08:01 18 /home/u/.local/opt/Quillfen.app.so", true},
        {"code in a folder named like a system one", head + "r-xp 00000000 08:01 19 /usr/lib-evil/a.so", true},
        {"code from a memfd", head + "r-xp 00000000 00:01 20 /memfd:x (deleted)", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapsForeignCode(c.line + "\n", exe), c.foreign) << c.name;
    }
    // An executable outside a bundle allows its own folder only.
    EXPECT_FALSE(mapsForeignCode(head + "r-xp 00000000 08:01 21 /opt/tool/lib/a.so\n", "/opt/tool/tool"));
    // Being a neighbour under /opt is not enough, since the allowed folder is /opt/tool.
    EXPECT_TRUE(mapsForeignCode(head + "r-xp 00000000 08:01 21 /opt/other/a.so\n", "/opt/tool/tool"));
    EXPECT_FALSE(mapsForeignCode(head + "r-xp 00000000 08:01 21 /opt/tool/a.so\n", "/opt/tool/tool"));
    // Many lines, the foreign one last.
    EXPECT_TRUE(mapsForeignCode(head + "r-xp 0 08:01 1 " + exe + "\n" + head + "rw-p 0 00:00 0 \n" + head +
                                    "r-xp 0 08:01 2 /srv/x.so\n",
                                exe));
}
