/*
 * Checks that a path is turned into a quoted Exec value, and that a fifo in place of the login
 * item's file does not block the reader.
 */
#include "platform/Desktop/LoginItem.hpp"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/MessageError.hpp"
#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
using quillfen::platform::LoginItem;

TEST(LoginItem, ExecValuesAreQuotedAndEscaped) {
    // A quote, dollar or backtick gets one backslash, a single backslash becomes four, and a
    // percent sign is doubled because it starts a field code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/Quillfen/MacOS/Quillfen", R"("/opt/Quillfen/MacOS/Quillfen")"},
        {"/home/a b/Quillfen", R"("/home/a b/Quillfen")"},
        {"/x/\"$`/q", R"("/x/\"\$\`/q")"},
        {"/x\\y", R"("/x\\\\y")"},
        {"/100%/q", R"("/100%%/q")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(LoginItem::execValue(path), exec) << path;
    }
    quillfen::testing::TempHome home;
    const LoginItem item(home.paths(), "dev.quillfen.Quillfen");
    // A newline would end the Exec line, so the path is refused before a file appears.
    EXPECT_THROW(item.enable("/x\n[Desktop Entry]\nExec=/bin/evil"), quillfen::platform::MessageError);
    EXPECT_FALSE(fs::exists(item.file()));
}

TEST(LoginItem, AFifoInPlaceOfTheFileReadsAsOffWithoutBlocking) {
    quillfen::testing::TempHome home;
    const LoginItem item(home.paths(), "dev.quillfen.Quillfen");
    fs::create_directories(item.file().parent_path());
    ASSERT_EQ(::mkfifo(item.file().c_str(), 0600), 0);
    EXPECT_FALSE(item.isEnabled());
}
