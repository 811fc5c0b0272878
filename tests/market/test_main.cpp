// The market test program: a core application object (the fetches wait in event loops) and the
// imitation marketplace on a free loopback port.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "MarketTestSupport.h"
#include "web/Hosts.h"

namespace vantrel::test {
namespace {
std::unique_ptr<sim::MarketSim> theSim;
}  // namespace

sim::MarketSim& Sim() { return *theSim; }

std::string ReadRealFixture(const std::string& name) {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vantrel::test

int main(int argc, char** argv) {
    using namespace vantrel;
    test::theSim = std::make_unique<sim::MarketSim>();
    if (!test::theSim->Start()) {
        std::fprintf(stderr, "cannot start the imitation marketplace\n");
        return 1;
    }
    // Read once, on first use: they must point at the imitation before any address is built.
    const std::string host = test::theSim->HostAndPort();
    for (const char* name : kHostVariables) setenv(name, host.c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    test::theSim->Stop();
    test::theSim.reset();
    return result;
}
