#pragma once
// Awaits a coroutine's task from ordinary test code: runs a nested event loop of the calling
// thread until the task has finished, with an upper bound. Tests may nest loops; the program
// never does.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace vantrel::test {
namespace detail {

template <typename T>
struct AwaitState {
    std::optional<T> result;
    QEventLoop* loop = nullptr;
};

// Takes its arguments by value: they must outlive its first suspension.
template <typename T>
QCoro::Task<> Collect(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    T value = co_await task;
    state->result.emplace(std::move(value));
    if (state->loop != nullptr) state->loop->quit();
}

}  // namespace detail

// The task's result, or nothing when it has not finished within `limit` (it then runs on).
template <typename T>
std::optional<T> AwaitFor(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    QEventLoop loop;
    QCoro::Task<> collector = detail::Collect(std::move(task), state);
    if (!state->result) {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        state->loop = &loop;
        deadline.start(limit);
        loop.exec();
        state->loop = nullptr;
    }
    return std::move(state->result);
}

// Gives a thread not started by Qt its event dispatcher (made with its first event loop
// object), which a task needs from its first step on for timers and socket notifiers. Tasks
// start when they are made, before they are awaited, so such a thread calls this first.
inline void PrepareEventLoop() { QEventLoop loop; }

// The task's result; a task that has not finished within `limit` ends the test program.
template <typename T>
T Await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<T> result = AwaitFor(std::move(task), limit);
    if (!result) {
        std::fprintf(stderr, "Await: the task did not finish within %lld ms\n",
                     static_cast<long long>(limit.count()));
        std::abort();
    }
    return std::move(*result);
}

}  // namespace vantrel::test
