#pragma once
// The steps of the history file's schema. Step v brings a file from version v - 1 (0: empty) to
// version v; PRAGMA user_version holds the version reached. A step, once released, is never
// edited: a later change is a new step, so that a file of any earlier version comes up to date.

#include <array>
#include <cstdint>

namespace vantrel::history {

// PRAGMA application_id of every history file this program makes ("VANT"): a file with tables
// but without it is another program's, and is left alone.
inline constexpr int32_t kApplicationId = 0x56414E54;

// The tables the steps make, all of them: a file of an earlier version that holds exactly these
// (and no id yet) is ours.
inline constexpr std::array<const char*, 6> kSchemaTables = {
    "runs", "searches", "placements", "goods_terms", "upkeep", "failed_pages"};

// The number of steps: the version a file has once opened by this program.
int SchemaStepCount();

// The SQL of step `version` (from 1); nullptr outside 1..SchemaStepCount().
const char* SchemaStep(int version);

}  // namespace vantrel::history
