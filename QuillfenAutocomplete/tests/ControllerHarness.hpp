#pragma once
// A controller on a real hub: stand-in shells write real frames into real FIFOs, the
// test thread is the main actor, and both executors run only when the test says so.
#include "QuillfenAutocomplete/AutocompleteController.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "platform/Posix.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "session-hub/SessionHub.hpp"
#include "shell-protocol/Frame.hpp"
#include "shell-protocol/FrameDecoder.hpp"
#include "testing/ManualExecutor.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::autocomplete::test {

using Fields = std::vector<std::string>;
using Frames = std::vector<Fields>;

// A main actor the test runs by hand, which other threads may post to: the app's main
// thread while it is busy, or after its loop has stopped for good.
class HeldExecutor : public platform::Executor {
public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Runs what is queued, including what those tasks queue, on the calling thread.
    std::size_t runAll() {
        std::size_t ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    return ran;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++ran;
        }
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

class RecordingPresenter : public PopupPresenter {
public:
    enum class Answer { placed, notPlaced, later };
    Answer answer = Answer::placed;
    std::vector<PopupContent> shown;
    int hides = 0;
    std::vector<Placed> unanswered;

    void show(const PopupContent& content, Placed placed) override {
        shown.push_back(content);
        switch (answer) {
        case Answer::placed: placed(true); break;
        case Answer::notPlaced: placed(false); break;
        case Answer::later: unanswered.push_back(std::move(placed)); break;
        }
    }
    void hide() override { ++hides; }

    std::vector<std::string> names(std::size_t index) const {
        std::vector<std::string> out;
        for (const auto& s : shown.at(index).suggestions) {
            out.push_back(s.displayName);
        }
        return out;
    }
};

// A live process (so the hub sees a live shell) owning a pipe pair in the channel
// directory, holding both ends the way the shell integration does.
class FakeShell {
public:
    explicit FakeShell(const hub::ChannelDirectory& dir)
        : process_(sleeper()), pid_(process_.pid()) {
        const auto up = dir.pipePath(pid_, hub::ChannelDirectory::Direction::up);
        const auto down = dir.pipePath(pid_, hub::ChannelDirectory::Direction::down);
        EXPECT_EQ(::mkfifo(up.c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo(down.c_str(), 0600), 0);
        up_ = platform::UniqueFd(::open(up.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        down_ = platform::UniqueFd(::open(down.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    }

    std::int32_t pid() const { return pid_; }

    void write(const Fields& fields) {
        const std::string frame = protocol::Frame{fields}.encode();
        ASSERT_EQ(::write(up_.get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }
    // Writes all of bytes, waiting for the hub to make room in the pipe.
    void writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(up_.get(), bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            ASSERT_EQ(errno, EAGAIN);
            pollfd room{.fd = up_.get(), .events = POLLOUT, .revents = 0};
            ASSERT_EQ(::poll(&room, 1, 30'000), 1) << "the hub stopped reading";
        }
    }
    // Bytes written that the hub has not read yet.
    int unread() const {
        int count = 0;
        EXPECT_EQ(::ioctl(up_.get(), FIONREAD, &count), 0);
        return count;
    }
    // Every frame the app sent since the last call.
    Frames received() {
        std::string bytes;
        char buffer[65536];
        for (ssize_t n; (n = ::read(down_.get(), buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return decoder_.feed(bytes);
    }

private:
    static quillfen::testing::Process::Options sleeper() {
        quillfen::testing::Process::Options options;
        options.argv = {"/bin/sleep", "300"};
        return options;
    }

    quillfen::testing::Process process_;
    std::int32_t pid_;
    platform::UniqueFd up_;
    platform::UniqueFd down_;
    protocol::FrameDecoder decoder_;
};

inline Fields fieldsOf(const protocol::AppMessage& message) { return message.fields(); }
inline Fields popupFrame(bool visible, bool routesEnter, std::int32_t owner) {
    return fieldsOf(protocol::AppMessage::popup({visible, routesEnter, owner}));
}
inline Fields hiddenFrame() { return fieldsOf(protocol::AppMessage::popup(protocol::PopupState::hidden)); }

// Frames a shell writes.
inline Fields hello(std::int32_t pid, const std::string& features = "") {
    return {"H", std::to_string(pid), "/dev/pts/1", "zsh", "5.9", features};
}
inline Fields edit(std::uint64_t seq, const std::string& left, const std::string& right = "",
                   const std::string& context = "start", const std::string& keymap = "main") {
    return {"E", std::to_string(seq), context, keymap, left, right, "1700000000.5"};
}
inline Fields key(const std::string& name, std::uint64_t seq) { return {"K", name, std::to_string(seq)}; }
// The terminal's grid for an edit: the cursor at row 5, column 3 of 24 x 80 cells.
inline Fields gridReport(std::uint64_t seq) { return {"G", std::to_string(seq), "5", "3", "24", "80", "9", "18", "720", "432"}; }

struct ControllerHarness {
    static constexpr std::int32_t owner = 4242;

    quillfen::testing::TempHome home;
    hub::ChannelDirectory dir = hub::ChannelDirectory(quillfen::platform::UserPaths::current()).prepare();
    hub::SessionHub sessions{dir};
    testing::ManualExecutor main;
    testing::ManualExecutor work;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<completion::UsageIndex> usage =
        std::make_shared<completion::UsageIndex>(std::nullopt, std::chrono::seconds(2));
    completion::UsageLearning learning = completion::UsageLearning::picks;
    bool enabled = true;
    std::vector<std::int32_t> foldersAsked;
    std::shared_ptr<AutocompleteController> controller;

    explicit ControllerHarness(
        AutocompleteController::InlineAnswers inlineAnswers = AutocompleteController::InlineAnswers::off) {
        sessions.start();
        const platform::UserPaths paths = home.paths();
        auto store = std::make_shared<completion::SpecStore>(std::filesystem::path(QUILLFEN_FIXTURES) / "specs");
        auto engine = std::make_shared<completion::CompletionEngine>(store, nullptr, 200, paths);
        controller = AutocompleteController::make({
            .engine = engine,
            .ownerPID = owner,
            .workingDirectory = [this](std::int32_t pid) -> std::optional<std::string> {
                foldersAsked.push_back(pid); // read on the work executor, which runs on this thread
                return std::nullopt;
            },
            .commandsWithoutPopup = [] { return std::set<std::string>{}; },
            .commandAliases = [] { return std::map<std::string, std::string>{}; },
            .completesCommandNames = [] { return true; },
            .usage = usage,
            .learning = [this] { return learning; },
            .isEnabled = [this] { return enabled; },
            .presenter = presenter,
            .send = [this](const protocol::AppMessage& message, std::int32_t pid) { return sessions.send(message, pid); },
            .main = main,
            .work = work,
            .inlineAnswers = inlineAnswers,
        });
    }

    // Hands the hub's next event to the controller; false when none came in time.
    bool deliver() {
        auto event = sessions.events()->pop(std::chrono::seconds(20));
        if (!event) {
            return false;
        }
        controller->handle(*event, [this] { ++done; });
        return true;
    }
    // Runs completions and their acceptance until nothing is left.
    void settle() {
        while (work.drain() + main.drain() > 0) {
        }
    }
    // A shell writes one frame; the controller handles it and everything it started.
    void step(FakeShell& shell, const Fields& frame) {
        ASSERT_NO_FATAL_FAILURE(shell.write(frame));
        ASSERT_TRUE(deliver());
        settle();
    }

    // A stand-in shell, attached and introduced, that said hello.
    std::unique_ptr<FakeShell> attach(const std::string& features = "") {
        auto shell = std::make_unique<FakeShell>(dir);
        // The hub notices the pair through its directory watch.
        EXPECT_TRUE(deliver());
        EXPECT_EQ(shell->received(), Frames{fieldsOf(protocol::AppMessage::introduce())});
        step(*shell, hello(shell->pid(), features));
        return shell;
    }

    int done = 0;
};

} // namespace quillfen::autocomplete::test
