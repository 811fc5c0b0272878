#include "web/EventPump.h"

#include <QCoreApplication>
#include <QThread>

namespace vantrel {

bool OnEventThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void PumpEvents() {
    if (!OnEventThread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vantrel
