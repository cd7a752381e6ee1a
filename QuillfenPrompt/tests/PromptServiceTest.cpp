#include "QuillfenPrompt/PromptService.hpp"
#include "QuillfenPrompt/tests/GitRepo.hpp"

#include "session-hub/SessionHub.hpp"
#include "session-hub/tests/HubTestSupport.hpp"
#include "shell-protocol/Frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using hub::ChannelDirectory;
using hub::HubEvent;
using protocol::AppMessage;
using protocol::PromptValue;
using namespace testrepo;

std::string frameOf(const std::vector<std::string>& fields) { return protocol::Frame{fields}.encode(); }

// A hub with one stand-in shell, and a service fed from the hub's events the way a
// session hosts it. The test plays the shell: "Q" frames into its up pipe, "V" frames
// read from its down pipe. Every reply the service sends is also recorded.
class PromptServiceHubTest : public ::testing::Test {
protected:
    hub::test::DirectoryFixture f;
    std::unique_ptr<hub::test::Child> shell = hub::test::sleeper();
    std::int32_t pid = shell->pid();
    platform::UniqueFd down;
    std::unique_ptr<hub::SessionHub> sessions;
    std::mutex sentMutex;
    std::vector<std::uint64_t> sentSerials;
    std::unique_ptr<PromptService> service;
    std::thread consumer;
    fs::path gate = f.home.tmp() / "gate";
    fs::path gitLog = f.home.tmp() / "git.log";
    fs::path repo = make(f.home.tmp() / "repo");

    void start(GitProbe probe) {
        hub::test::makePair(f.dir, pid);
        down = platform::UniqueFd(
            ::open(f.dir.pipePath(pid, ChannelDirectory::Direction::down).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        sessions = std::make_unique<hub::SessionHub>(f.dir);
        sessions->start();
        service = std::make_unique<PromptService>(std::move(probe), [this](const AppMessage& message, std::int32_t to) {
            {
                std::lock_guard lock(sentMutex);
                sentSerials.push_back(std::get<AppMessage::Values>(message.value()).serial);
            }
            sessions->send(message, to);
        });
        consumer = std::thread([this] {
            while (auto event = sessions->events()->pop()) {
                service->handle(*event);
            }
        });
    }

    // A git that waits for the test to open the gate before doing the real work.
    GitProbe gatedGit() {
        writeScript(f.home.tmp() / "git", "#!/bin/sh\necho \"$1\" >> '" + gitLog.string() + "'\nwhile [ ! -e '" +
                                              gate.string() + "' ]; do sleep 0.02; done\nexec /usr/bin/git \"$@\"\n");
        return GitProbe{f.home.tmp() / "git", 30, GitProbe::baseEnvironment(f.home.paths())};
    }
    bool gitStarted(size_t runs) {
        return qtest::waitUntil([&] {
            std::ifstream log(gitLog);
            return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(log), {}, '\n')) >= runs;
        });
    }

    void ask(std::uint64_t serial, const fs::path& cwd, std::vector<std::string> wants) {
        std::vector<std::string> fields{"Q", std::to_string(serial), cwd.string()};
        fields.insert(fields.end(), wants.begin(), wants.end());
        const auto up = platform::UniqueFd(
            ::open(f.dir.pipePath(pid, ChannelDirectory::Direction::up).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        const std::string frame = frameOf(fields);
        ASSERT_EQ(::write(up.get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        ASSERT_TRUE(qtest::waitUntil([&] { return service->isLatest(pid, serial); }));
    }
    // Everything in the down pipe once it holds at least `size` bytes.
    std::string received(size_t size) {
        std::string all;
        qtest::waitUntil([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(down.get(), buffer, sizeof buffer)) > 0) {
                all.append(buffer, static_cast<size_t>(n));
            }
            return all.size() >= size;
        });
        return all;
    }
    // Waits for the replies being computed and stops the service.
    std::vector<std::uint64_t> finish() {
        sessions->stop();
        consumer.join();
        service.reset();
        std::lock_guard lock(sentMutex);
        return sentSerials;
    }

    void TearDown() override {
        if (consumer.joinable()) {
            sessions->stop();
            consumer.join();
        }
        service.reset();
    }
};

TEST_F(PromptServiceHubTest, AnswersWithGitValues) {
    start(GitProbe{GitProbe::findExecutable(), 10, GitProbe::baseEnvironment(f.home.paths())});
    write(repo / "a.txt", "changed\n");
    write(repo / "new.txt", "new\n");
    ask(1, repo, {"", "git", "colors"});
    const std::string expected = frameOf({"V", "1", "git_branch", "main", "git_unstaged", "1", "git_modified", "1",
                                          "git_untracked", "1", "git_dirty", "1"});
    EXPECT_EQ(received(expected.size()), expected);

    // Nothing wanted, or no repository: a reply without pairs.
    ask(2, repo, {});
    EXPECT_EQ(received(frameOf({"V", "2"}).size()), frameOf({"V", "2"}));
    ask(3, f.home.tmp(), {"git"});
    EXPECT_EQ(received(frameOf({"V", "3"}).size()), frameOf({"V", "3"}));
}

// Any program of the user can write into a shell's pipe: a request without a folder, or
// with one that is not absolute, has no repository, and the next request is answered.
TEST_F(PromptServiceHubTest, AFolderThatIsNotAbsoluteIsAnsweredWithoutValues) {
    start(GitProbe{GitProbe::findExecutable(), 10, GitProbe::baseEnvironment(f.home.paths())});
    std::uint64_t serial = 0;
    for (const char* folder : {"", "repo", "."}) {
        ASSERT_NO_FATAL_FAILURE(ask(++serial, folder, {"git"}));
        const std::string reply = frameOf({"V", std::to_string(serial)});
        ASSERT_EQ(received(reply.size()), reply) << '"' << folder << '"';
    }
    ASSERT_NO_FATAL_FAILURE(ask(++serial, repo, {"git"}));
    const std::string answer = frameOf({"V", std::to_string(serial), "git_branch", "main"});
    EXPECT_EQ(received(answer.size()), answer);
}

TEST_F(PromptServiceHubTest, OnlyTheNewestRequestIsAnswered) {
    start(gatedGit());
    ask(7, repo, {"git"});
    ASSERT_TRUE(gitStarted(1));
    ask(8, repo, {"git"});
    qtest::writeFile(gate, "");
    const std::string answer = received(frameOf({"V", "8", "git_branch", "main"}).size());
    EXPECT_EQ(answer, frameOf({"V", "8", "git_branch", "main"}));
    EXPECT_EQ(finish(), std::vector<std::uint64_t>{8});
}

TEST_F(PromptServiceHubTest, NoReplyAfterTheShellDetached) {
    start(gatedGit());
    ask(9, repo, {"git"});
    ASSERT_TRUE(gitStarted(1));
    shell.reset(); // the shell exits while git runs
    ASSERT_TRUE(qtest::waitUntil([&] { return !service->isLatest(pid, 9); }));
    qtest::writeFile(gate, "");
    ASSERT_TRUE(gitStarted(2)); // the request's git work went on to its end
    EXPECT_EQ(finish(), std::vector<std::uint64_t>{});
}

// Threads of this process that carry the workers' name.
size_t workerThreads() {
    size_t count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.starts_with("quillfen.prompt") ? 1 : 0;
    }
    return count;
}

TEST_F(PromptServiceHubTest, WorkersStartOnDemandUpToTheBound) {
    std::mutex mutex;
    std::vector<std::int32_t> answered;
    service = std::make_unique<PromptService>(gatedGit(), [&](const AppMessage&, std::int32_t shellPid) {
        std::lock_guard lock(mutex);
        answered.push_back(shellPid);
    }, 2);
    EXPECT_EQ(workerThreads(), 0u);
    for (std::int32_t shellPid : {50, 51, 52}) {
        service->handle(HubEvent::message(shellPid, protocol::ValueRequest{1, repo.string(), {"git"}}, 0));
    }
    ASSERT_TRUE(gitStarted(2));
    EXPECT_EQ(workerThreads(), 2u);
    std::ofstream(gate) << "open\n";
    // The request that waited for a free worker is answered too.
    EXPECT_TRUE(qtest::waitUntil([&] {
        std::lock_guard lock(mutex);
        return answered.size() == 3;
    }));
    EXPECT_EQ(workerThreads(), 2u);
    service.reset();
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::int32_t>{50, 51, 52}));
    EXPECT_EQ(workerThreads(), 0u);
}

// A request whose work fails is left unanswered; the worker that ran it, and the
// process, go on answering.
TEST(PromptServiceTest, ARequestThatFailsIsLeftUnansweredAndTheWorkerGoesOn) {
    const std::vector<std::pair<std::string, std::function<void()>>> failures{
        {"filesystem", [] { throw fs::filesystem_error("absolute", std::make_error_code(std::errc::invalid_argument)); }},
        {"logic", [] { throw std::logic_error("broken"); }},
        {"not an exception", [] { throw 7; }},
    };
    for (const auto& [name, fail] : failures) {
        std::mutex mutex;
        std::vector<std::uint64_t> sent;
        auto service = std::make_unique<PromptService>(
            PromptService::Probe([&fail](const std::string& folder) -> std::optional<GitStatus> {
                if (folder == "/bad") {
                    fail();
                }
                GitStatus status;
                status.branch = "main";
                return status;
            }),
            [&](const AppMessage& message, std::int32_t) {
                std::lock_guard lock(mutex);
                sent.push_back(std::get<AppMessage::Values>(message.value()).serial);
            },
            1);
        // One worker takes both in turn; a shell per request keeps both the newest.
        service->handle(HubEvent::message(60, protocol::ValueRequest{1, "/bad", {"git"}}, 0));
        service->handle(HubEvent::message(61, protocol::ValueRequest{2, "/good", {"git"}}, 0));
        EXPECT_TRUE(qtest::waitUntil([&] {
            std::lock_guard lock(mutex);
            return !sent.empty();
        })) << name;
        service.reset(); // waits for the worker
        EXPECT_EQ(sent, std::vector<std::uint64_t>{2}) << name;
    }
}

TEST(PromptServiceTest, ARestartedShellMayCountFromALowerSerial) {
    std::mutex mutex;
    std::vector<std::pair<std::int32_t, std::uint64_t>> sent;
    auto service = std::make_unique<PromptService>(GitProbe{}, [&](const AppMessage& message, std::int32_t pid) {
        std::lock_guard lock(mutex);
        sent.emplace_back(pid, std::get<AppMessage::Values>(message.value()).serial);
    });
    const auto request = [](std::int32_t pid, std::uint64_t serial) {
        return HubEvent::message(pid, protocol::ValueRequest{serial, "/", {"git"}}, 0);
    };
    service->handle(request(40, 10));
    service->handle(HubEvent::attached(41));
    service->handle(request(40, 3));
    EXPECT_TRUE(service->isLatest(40, 3));
    EXPECT_FALSE(service->isLatest(40, 10));
    EXPECT_TRUE(qtest::waitUntil([&] {
        std::lock_guard lock(mutex);
        return std::find(sent.begin(), sent.end(), std::pair<std::int32_t, std::uint64_t>{40, 3}) != sent.end();
    }));
    service->handle(HubEvent::detached(40));
    EXPECT_FALSE(service->isLatest(40, 3));
}

} // namespace
} // namespace quillfen::prompt
