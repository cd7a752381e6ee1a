/*
 * Checks two questions about a path that treat links differently: existsNoFollow looks at the link
 * itself, while isExecutableFile judges what it leads to. A missing name gives false in both.
 */
#include "platform/PathChecks.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillfen::platform;
namespace fs = std::filesystem;

TEST(PathChecks, ExistsNoFollowCountsEveryLinkAsItself) {
    quillfen::testing::TempHome home;
    const fs::path dir = home.tmp();
    quillfen::testing::writeFile(dir / "file", "x");
    fs::create_symlink(dir / "file", dir / "link");
    // The target is never made. A check that followed the link would find nothing, but the link
    // itself is there.
    fs::create_symlink(dir / "missing", dir / "dangling");
    struct Case {
        const char* name;
        bool exists;
    };
    for (const Case& c : {Case{"file", true}, Case{"link", true}, Case{"dangling", true}, Case{"missing", false}}) {
        EXPECT_EQ(existsNoFollow(dir / c.name), c.exists) << c.name;
    }
}

TEST(PathChecks, AnExecutableFileIsARegularFileWithARunBit) {
    quillfen::testing::TempHome home;
    const fs::path dir = home.tmp();
    quillfen::testing::writeFile(dir / "tool", "#!/bin/sh\n");
    ::chmod((dir / "tool").c_str(), 0755);
    quillfen::testing::writeFile(dir / "text", "x");
    ::chmod((dir / "text").c_str(), 0644);
    // The folder and the fifo are made with run bits too, so it is their type that rules them out.
    // The text file is the opposite case: right type, no run bit.
    fs::create_directory(dir / "folder");
    ::chmod((dir / "folder").c_str(), 0755);
    fs::create_symlink(dir / "tool", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0755), 0);
    struct Case {
        const char* name;
        bool executable;
    };
    for (const Case& c : {Case{"tool", true}, Case{"link", true}, Case{"text", false}, Case{"folder", false},
                          Case{"fifo", false}, Case{"missing", false}}) {
        EXPECT_EQ(isExecutableFile(dir / c.name), c.executable) << c.name;
    }
}
