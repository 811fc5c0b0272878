#include "web/EventPump.h"

#include <QCoreApplication>
#include <QThread>

namespace vantrel {

void PumpEvents() {
    auto* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vantrel
