/*
 * Polls a condition from a timer inside a nested event loop, so Qt work on the same thread can go
 * on and make it true.
 */
#include "support/EventLoopWait.h"

#include <QEventLoop>
#include <QTimer>

namespace vantrel::test {

bool RunEventLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer check;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(5);
    deadline.start(static_cast<int>(limit.count()));
    loop.exec();
    // Asked once more, since the loop also ends at the deadline.
    return condition();
}

}  // namespace vantrel::test
