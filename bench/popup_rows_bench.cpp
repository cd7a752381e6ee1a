// The popup's window controller, in process, drawn by the software renderer on the
// offscreen platform: the work of one keystroke's update up to its picture when the list's
// row count changes (7 rows and 2 in turn, 69 and 5, 200 kept at 200), against an update
// that keeps the rows (the same 3 rows, the selection moved). Time per update and its
// picture, and its ratio to the kept rows' in the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <string>
#include <vector>

#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "testing/TempHome.hpp"

namespace {

using quillfen::completion::Suggestion;
using Clock = std::chrono::steady_clock;

std::vector<Suggestion> rows(int count, int offset) {
    std::vector<Suggestion> all;
    for (int i = 0; i < count; ++i) {
        Suggestion s;
        s.id = offset + i + 1;
        s.kind = i % 3 ? quillfen::completion::SuggestionKind::file : quillfen::completion::SuggestionKind::subcommand;
        s.displayName = "row-" + std::to_string(offset + i) + ".txt";
        s.matchedName = s.displayName;
        s.highlights = {0, 1};
        if (i % 2) {
            s.description = "what row " + std::to_string(offset + i) + " does";
        }
        all.push_back(std::move(s));
    }
    return all;
}

void updates(benchmark::State& state, int first, int second, bool moveSelection) {
    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults{std::string(quillfen::platform::Defaults::appDomain),
                                          home.config() / "quillfen/defaults"};
    quillfen::ui::PopupSettings settings{defaults};
    quillfen::ui::PopupWindowEnvironment environment;
    environment.screens = [] {
        return std::vector<quillfen::ui::ScreenArea>{{{0, 0, 1280, 800}, {0, 40, 1280, 760}}};
    };
    environment.mainScreen = [] { return size_t(0); };
    environment.reducesMotion = [] { return true; };
    quillfen::ui::PopupWindowController popup(settings, [] {}, environment);
    const quillfen::ui::Rect caret{200, 500, 8, 16};
    const std::vector<Suggestion> lists[] = {rows(first, 0), rows(second, moveSelection ? 0 : 1000)};
    popup.show(lists[0], 1, 4, std::nullopt, caret);
    popup.panel().grabWindow();
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        const auto& list = lists[turn % 2];
        const auto start = Clock::now();
        popup.show(list, moveSelection ? 1 + turn % 2 : list.front().id, 4, std::nullopt, caret);
        QCoreApplication::processEvents();
        const QImage picture = popup.panel().grabWindow();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(picture);
    }
}

void BM_PopupUpdate_SameRows(benchmark::State& state) { updates(state, 3, 3, true); }
void BM_PopupUpdate_7and2(benchmark::State& state) { updates(state, 7, 2, false); }
void BM_PopupUpdate_69and5(benchmark::State& state) { updates(state, 69, 5, false); }
void BM_PopupUpdate_200and200(benchmark::State& state) { updates(state, 200, 200, false); }

BENCHMARK(BM_PopupUpdate_SameRows)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PopupUpdate_7and2)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PopupUpdate_69and5)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PopupUpdate_200and200)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
