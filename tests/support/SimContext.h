#pragma once
// What the tests need to run an analysis to its end: the hosts the test program points at, short
// limits, and a blocking wait for a coroutine (tests may nest event loops; the program may not).

#include <QCoro/QCoroTask>
#include <chrono>
#include <utility>

#include "market/Analysis.h"

namespace vantrel::test {

// The hosts of the test program (every host variable points at its imitation).
inline AnalysisContext SimContext() {
    AnalysisContext context;
    context.hosts = HostsFromEnvironment();
    return context;
}

template <typename T>
T Await(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace vantrel::test
