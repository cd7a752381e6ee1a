#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "session-hub/tests/HubTestSupport.hpp"
#include "shell-protocol/AppMessage.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/TempHome.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace quillfen::tool::test;
using quillfen::hub::ChannelDirectory;
using quillfen::hub::test::makePipe;
using quillfen::platform::UniqueFd;
using quillfen::protocol::AppMessage;
using quillfen::protocol::Frame;
using Direction = ChannelDirectory::Direction;
namespace fs = std::filesystem;

namespace {

std::string drain(int fd) {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

} // namespace

TEST(HostileChannel, ReplacePutsAFrameIntoThePipeWholeOrNotAtAll) {
    // The shell holds its pipe open but does not read it.
    struct Case {
        std::string name;
        size_t queuedBefore;
        size_t textSize;
        bool taken;
    };
    const std::vector<Case> cases{
        {"larger than the pipe", 0, 100 * 1024, true},
        {"more than the room left", 32 * 1024, 40 * 1024, false},
    };
    quillfen::testing::TempHome home;
    const ChannelDirectory directory = ChannelDirectory().prepare();
    int pid = 4000;
    for (const auto& c : cases) {
        const std::string pipe = directory.pipePath(++pid, Direction::down);
        makePipe(pipe);
        UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        UniqueFd filler(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        const std::string queued(c.queuedBefore, 'x');
        ASSERT_EQ(::write(filler.get(), queued.data(), queued.size()), static_cast<ssize_t>(queued.size()));

        const std::string text(c.textSize, 'a');
        auto r = runTool({"replace", std::to_string(pid), "nomatch", "", text, ""});
        std::string expected = queued;
        if (c.taken) {
            EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.stderrData;
            expected += Frame{AppMessage::replace("nomatch", "", text, "").fields()}.encode();
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_EQ(r.stderrData, "quillfen: system(\"write " + pipe + "\", errno: " + std::to_string(EAGAIN) + ")\n")
                << c.name;
        }
        const std::string inPipe = drain(reader.get());
        EXPECT_EQ(inPipe.size(), expected.size()) << c.name;
        EXPECT_TRUE(inPipe == expected) << c.name;
    }
}

TEST(HostileChannel, ReplaceNamesAReservedByteByItsCase) {
    quillfen::testing::TempHome home;
    auto r = runTool({"replace", "42", "a", "b", "c\x1f" "d", "e"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: reservedByte(fieldIndex: 3)\n");
}
