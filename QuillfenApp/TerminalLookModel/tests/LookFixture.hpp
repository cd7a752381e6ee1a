#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

#include "QuillfenLook/TerminalLook.hpp"
#include "testing/ManualClock.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;

namespace quillfen::terminallook::fixture {

// A terminal-look model on a fresh temporary home, with a clock the test moves and the
// saves run on the test's thread.
class LookTest : public ::testing::Test {
protected:
    void SetUp() override { look = make(); }

    std::unique_ptr<look::TerminalLook> make() {
        look::TerminalLook::Options options;
        options.post = [this](std::function<void()> task) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(task));
        };
        options.clock = clock;
        options.appearance = [] { return colors::ColorScheme::Appearance::dark; };
        options.reloadNative = [](settings::NativeTerminal) {};
        return std::make_unique<look::TerminalLook>(home.paths(), [this] { ++shellsTold; }, options);
    }

    // Lets the pending saves run: the clock passes the delay, and what the waits hand
    // over runs here, on the model's thread, until no save is pending.
    void settle() {
        clock->advance(look::TerminalLook::saveDelay);
        ASSERT_TRUE(qtest::waitUntil([&] {
            std::deque<std::function<void()>> due;
            {
                std::lock_guard lock(mutex);
                due.swap(posted);
            }
            for (auto& task : due) {
                task();
            }
            return !look->promptSavePending() && !look->colorSavePending() && !look->titleSavePending();
        }));
    }

    std::filesystem::path config() const { return home.config() / "quillfen"; }

    qtest::TempHome home;
    std::shared_ptr<qtest::ManualClock> clock = std::make_shared<qtest::ManualClock>();
    std::mutex mutex;
    std::deque<std::function<void()>> posted;
    int shellsTold = 0;
    std::unique_ptr<look::TerminalLook> look;
};

} // namespace quillfen::terminallook::fixture
