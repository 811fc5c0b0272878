/*
 * Keeps Qt events flowing during waits: PumpEvents dispatches what is pending, PauseResponsive
 * runs a nested loop until its time is up, and both first ask OnEventThread. Event handlers can
 * therefore run before either returns.
 */
#include "web/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>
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

void PauseResponsive(int milliseconds) {
    if (!OnEventThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (;;) {
        // Measured afresh each round, so if the loop quits after 40 of 100 ms, the timer is set
        // for the other 60.
        const qint64 left = milliseconds - elapsed.elapsed();
        if (left <= 0) return;
        timer.start(static_cast<int>(left));
        // A loop that returns at once with an error means the application is ending.
        if (loop.exec() != 0) return;
    }
}

}  // namespace vantrel
