#pragma once
#include "platform/Executor.hpp"

#include <QObject>

namespace quillfen::app {

// The app's main actor: tasks run on the Qt main thread in the order posted. Tasks
// still queued when the executor goes are dropped with it.
class MainExecutor final : public platform::Executor {
public:
    void post(std::function<void()> task) override;

private:
    QObject context_;
};

} // namespace quillfen::app
