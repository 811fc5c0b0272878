#pragma once
// Shared by the market tests: the one imitation marketplace every host of this test program
// points at (host names are read once per run, so there is only one).

#include <gtest/gtest.h>

#include <string>

#include "MarketSim.h"
#include "text/GbkText.h"

namespace vantrel::test {

sim::MarketSim& Sim();

// A test on the shared imitation that leaves it as it found it.
class OnSim : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Sim().Options();
        Sim().ClearRequestLog();
    }
    void TearDown() override {
        Sim().SetOptions(saved_);
        Sim().ClearRules();
        Sim().ClearSearchGoods();
    }

private:
    sim::MarketSimOptions saved_;
};

// The captured answers of tests/fixtures/real, byte for byte.
std::string ReadRealFixture(const std::string& name);

}  // namespace vantrel::test
