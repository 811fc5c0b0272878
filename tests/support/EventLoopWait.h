#pragma once
// Runs the calling thread's Qt event loop until a condition holds, with an upper bound.

#include <chrono>
#include <functional>

namespace vantrel::test {

// Returns whether the condition held before `limit` passed. The condition is checked each
// time the loop wakes and at least every few milliseconds.
bool RunEventLoopUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantrel::test
