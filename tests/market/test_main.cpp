// The market test program: a core application object (the fetches wait in event loops) and the
// imitation marketplace on a free loopback port.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <iterator>
#include <memory>

#include "MarketTestSupport.h"
#include "support/SimTestMain.h"

namespace vantrel::test {
std::unique_ptr<sim::MarketSim> theSim;

sim::MarketSim& Sim() { return *theSim; }

std::string ReadRealFixture(const std::string& name) {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vantrel::test

int main(int argc, char** argv) {
    return vantrel::test::RunAllTestsOnSim<QCoreApplication>(argc, argv, vantrel::test::theSim);
}
