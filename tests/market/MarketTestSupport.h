#pragma once
// Shared by the market tests: the one imitation marketplace every host of this test program
// points at (host names are read once per run, so there is only one).

#include <string>

#include "MarketSim.h"
#include "text/GbkText.h"

namespace vantrel::test {

sim::MarketSim& Sim();

// The captured answers of ../shared/fixtures/real, byte for byte.
std::string ReadRealFixture(const std::string& name);

}  // namespace vantrel::test
