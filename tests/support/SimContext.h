#pragma once
// The analysis context of a test program whose hosts all point at its imitation marketplace.

#include "market/Analysis.h"
#include "support/AwaitTask.h"

namespace vantrel::test {

inline AnalysisContext SimContext() {
    AnalysisContext context;
    context.hosts = HostsFromEnvironment();
    // The imitation is on loopback: a proxy from the tester's environment must not get it.
    context.network.proxy.mode = ProxySetting::Mode::None;
    return context;
}

}  // namespace vantrel::test
