#include "QuillfenApp/Kit/ProblemReporting.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace quillfen::kit {

ProblemReporting::ProblemReporting(QObject* parent) : QObject(parent) {}

ProblemReporting& ProblemReporting::of(QQmlEngine& engine) {
    constexpr const char* key = "quillfenProblemReporting";
    auto* made = engine.property(key).value<ProblemReporting*>();
    if (!made) {
        made = new ProblemReporting(&engine);
        engine.setProperty(key, QVariant::fromValue(made));
    }
    return *made;
}

kit::ProblemReport ProblemReporting::makeReport(const std::string& title, const std::string& details) {
    const auto paths = platform::UserPaths::current();
    if (const auto bundle = platform::Bundle::main()) {
        return kit::ProblemReport::make(title, details, *bundle, paths);
    }
    return kit::ProblemReport::fromInfo(title, details, {}, paths);
}

void ProblemReporting::showProblemReportAlert(const kit::ProblemReport& report) const {
    if (show_) {
        show_(report);
    }
}

FailureReport::FailureReport(QObject* parent) : QObject(parent) {}

const FailureReport::Built& FailureReport::current() {
    if (!built_) {
        auto report = ProblemReporting::makeReport(title_.toStdString(), detail_.toStdString());
        auto layout = failureNoteLayout(report.details, collapsed_, expanded_, canRetry_);
        built_ = Built{std::move(report), std::move(layout)};
    }
    return *built_;
}

QString FailureReport::details() { return QString::fromStdString(current().report.details); }

QString FailureReport::text() { return QString::fromStdString(current().report.text()); }

void FailureReport::copyDetails() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text());
}

void FailureReport::report() {
    if (QQmlEngine* engine = qmlEngine(this)) {
        ProblemReporting::of(*engine).showProblemReportAlert(current().report);
    }
}

} // namespace quillfen::kit
