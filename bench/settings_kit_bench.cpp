// The settings kit's choice list: building a list of 200 entries to its first frame, set
// against a bare ListView of 200 plain text rows in the same window, and one typed
// character filtering it (the step to the next frame). Drawn offscreen by the software
// renderer, as the view tests draw.
#include <chrono>
#include <memory>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "QuillfenUI/Qt/QmlModule.hpp"

void qml_register_types_Quillfen_Kit();

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 480;

// Entries like a pane's, made once in C++ as a pane's model hands them over (the choice
// menu's own model does the same): a title, every third an aside, every seventh a
// detail, a dot or a symbol, in sections of twenty.
QVariantList paneEntries() {
    QVariantList entries;
    for (int i = 0; i < 200; ++i) {
        QVariantMap entry{
            {QStringLiteral("id"), QStringLiteral("entry%1").arg(i)},
            {QStringLiteral("title"), QStringLiteral("Entry number %1").arg(i)},
            {QStringLiteral("section"), QStringLiteral("Section %1").arg(i / 20)},
            {QStringLiteral("isChosen"), i == 0},
        };
        if (i % 3 == 0) {
            entry.insert(QStringLiteral("aside"), QStringLiteral("aside %1").arg(i * 7 % 100));
        }
        if (i % 7 == 0) {
            entry.insert(QStringLiteral("detail"),
                         QStringLiteral("A longer explanation of entry %1 that wraps onto a second line.").arg(i));
        }
        if (i % 2 == 0) {
            entry.insert(QStringLiteral("dot"), QColor::fromHslF(i / 200.0, 0.6, 0.5));
        } else {
            entry.insert(QStringLiteral("symbol"), QStringLiteral("checkmark"));
        }
        entries.append(entry);
    }
    return entries;
}

const char* choiceListQml = R"(
import QtQuick
import Quillfen.Kit
ChoiceList {
    width: 320
    filterPrompt: "Filter"
    previews: true
}
)";

const char* bareListQml = R"(
import QtQuick
ListView {
    width: 320
    height: 480
    model: 200
    delegate: Text {
        required property int index
        text: "Entry number " + index
    }
}
)";

// One engine and window for a benchmark, the way the app keeps its settings window.
class Stage {
public:
    Stage() {
        quillfen::ui::useQmlModule(engine_, &qml_register_types_Quillfen_Kit);
        window_.resize(kWidth, kHeight);
        window_.show();
        QCoreApplication::processEvents();
    }

    // Makes the item from QML text (compiled once) with its inputs and draws the window once.
    QQuickItem* build(QQmlComponent& component, const QVariantMap& inputs = {}) {
        auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(inputs));
        if (!item) {
            return nullptr;
        }
        item->setParentItem(window_.contentItem());
        frame();
        return item;
    }
    void frame() { window_.grabWindow(); }
    QQmlEngine& engine() { return engine_; }
    QUrl address() const {
        return quillfen::ui::qmlModuleFile(QStringLiteral("Quillfen/Kit"), QStringLiteral("BenchHost.qml"));
    }

private:
    QQmlEngine engine_;
    QQuickWindow window_;
};

// The rows a list has made: those under its entries' view.
int madeRows(QQuickItem* list) {
    auto* view = list ? list->findChild<QQuickItem*>(QStringLiteral("entries")) : nullptr;
    auto* content = view ? view->property("contentItem").value<QQuickItem*>() : nullptr;
    int rows = 0;
    for (QQuickItem* child : content ? content->childItems() : QList<QQuickItem*>{}) {
        rows += child->objectName().startsWith(QLatin1String("entry:")) && child->isVisible() ? 1 : 0;
    }
    return rows;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ChoiceListFirstFrameVsBareListView(benchmark::State& state) {
    Stage stage;
    QQmlComponent choice(&stage.engine());
    choice.setData(choiceListQml, stage.address());
    QQmlComponent bare(&stage.engine());
    bare.setData(bareListQml, stage.address());
    if (!choice.isReady() || !bare.isReady()) {
        state.SkipWithError((choice.errorString() + bare.errorString()).toStdString().c_str());
        return;
    }
    const QVariantMap inputs{{QStringLiteral("items"), paneEntries()}};
    double choiceTotal = 0;
    double bareTotal = 0;
    int rows = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::unique_ptr<QQuickItem> baseline(stage.build(bare));
        const double bareTime = seconds(Clock::now() - start);
        baseline.reset();

        start = Clock::now();
        std::unique_ptr<QQuickItem> list(stage.build(choice, inputs));
        const double choiceTime = seconds(Clock::now() - start);
        rows = madeRows(list.get());
        list.reset();
        // Rows and lists deleted later go now, outside the timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        state.SetIterationTime(choiceTime);
        choiceTotal += choiceTime;
        bareTotal += bareTime;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["choice_ms"] = choiceTotal / n * 1e3;
    state.counters["bare_ms"] = bareTotal / n * 1e3;
    state.counters["ratio"] = choiceTotal / bareTotal;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ChoiceListFirstFrameVsBareListView)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One character typed into the search field of a shown 200-entry list, to the next
// frame; the field is emptied again, untimed, between steps.
void BM_ChoiceListFilterStep(benchmark::State& state) {
    Stage stage;
    QQmlComponent choice(&stage.engine());
    choice.setData(choiceListQml, stage.address());
    std::unique_ptr<QQuickItem> list(stage.build(choice, {{QStringLiteral("items"), paneEntries()}}));
    if (!list) {
        state.SkipWithError(choice.errorString().toStdString().c_str());
        return;
    }
    QObject* search = nullptr;
    for (QObject* child : list->findChildren<QObject*>(QStringLiteral("search"))) {
        search = child;
    }
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    QObject* model = list->property("model").value<QObject*>();
    int matches = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        search->setProperty("text", QStringLiteral("7"));
        stage.frame();
        state.SetIterationTime(seconds(Clock::now() - start));
        matches = model->property("count").toInt();

        search->setProperty("text", QString());
        stage.frame();
    }
    state.counters["matches"] = matches;
}
BENCHMARK(BM_ChoiceListFilterStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
