// The input method's caret channel: a caret request answered by the engine's handler
// (ContextCarets on its own bus connection), against a bare round trip of two signals
// between the same two connections. Both run on a private session bus.
#include "quillfen_input/CaretChannel.hpp"
#include "quillfen_input/InputMethodCaret.hpp"
#include "testing/DbusSession.hpp"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <thread>

namespace input = quillfen::input;
namespace channel = quillfen::input::channel;
using quillfen::platform::Notification;
using quillfen::platform::NotificationCenter;
using quillfen::platform::UserInfo;

namespace {


void CaretRequest(benchmark::State& state) {
    // The engine's side: a focused context with a caret, answering on its own connection.
    auto engineCenter = NotificationCenter::connectSession();
    // The engine also reads the X focus for each answer; there is no X server here.
    input::ContextCarets carets{[] { return std::optional<std::string>("dev.zed.Zed"); }};
    carets.focusIn("/org/freedesktop/IBus/InputContext_1", "xim", "dev.zed.Zed");
    carets.setLocation(200, 500, 2, 18);
    const auto& identity = input::InputMethodIdentity::normal();
    auto requests = engineCenter->observe(channel::requestName(identity), [&](const Notification& n) {
        if (auto reply = carets.answer(n.userInfo)) {
            engineCenter->post(channel::replyName(identity), *reply);
        }
    });
    std::uint64_t next = 0;
    input::InputMethodCaret caret(identity, NotificationCenter::connectSession(), [&] { return ++next; });
    caret.setEnabled(true);
    for (auto _ : state) {
        auto rect = caret.caretRect("dev.zed.Zed", channel::wait);
        if (!rect) {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(rect);
    }
}
BENCHMARK(CaretRequest)->UseRealTime();

void BareRoundTrip(benchmark::State& state) {
    auto peer = NotificationCenter::connectSession();
    auto asker = NotificationCenter::connectSession();
    auto echo = peer->observe("dev.quillfen.bench.ping", [&](const Notification& n) {
        peer->post("dev.quillfen.bench.pong", n.userInfo);
    });
    std::mutex mutex;
    std::condition_variable answered;
    std::string last;
    auto pong = asker->observe("dev.quillfen.bench.pong", [&](const Notification& n) {
        std::lock_guard lock(mutex);
        last = std::get<std::string>(n.userInfo.at("id"));
        answered.notify_all();
    });
    std::uint64_t next = 0;
    for (auto _ : state) {
        const std::string id = channel::requestID(++next);
        asker->post("dev.quillfen.bench.ping", {{"id", id}});
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, channel::wait, [&] { return last == id; })) {
            state.SkipWithError("no answer");
            break;
        }
    }
}
BENCHMARK(BareRoundTrip)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    quillfen::testing::DbusSession session;

    benchmark::Initialize(&argc, argv);
    // The asker refuses the process's first thread, as the app's caret queue is another.
    std::thread runner([] { benchmark::RunSpecifiedBenchmarks(); });
    runner.join();
    benchmark::Shutdown();
    return 0;
}
