#pragma once
// The main of a test program whose tests all run against one imitation marketplace.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "MarketSim.h"
#include "market/Hosts.h"

namespace vantrel::test {

// Starts `instance` on a free loopback port and points every host variable at it before any test
// runs: host names are read once per process, on first use, and child processes inherit them.
// `Application` (QCoreApplication or QApplication) lives for the whole run, since fetches wait
// in event loops.
template <class Application>
int RunAllTestsOnSim(int argc, char** argv, std::unique_ptr<sim::MarketSim>& instance) {
    instance = std::make_unique<sim::MarketSim>();
    if (!instance->Start()) {
        std::fprintf(stderr, "cannot start the imitation marketplace\n");
        return 1;
    }
    const std::string host = instance->HostAndPort();
    for (const char* name : kHostVariables) setenv(name, host.c_str(), 1);
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    instance->Stop();
    instance.reset();
    return result;
}

}  // namespace vantrel::test
