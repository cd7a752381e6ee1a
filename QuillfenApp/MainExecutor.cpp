#include "QuillfenApp/MainExecutor.hpp"

#include <QMetaObject>

namespace quillfen::app {

void MainExecutor::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

} // namespace quillfen::app
