#pragma once
// The steps of the history file's schema. Step v brings a file from version v - 1 (0: empty) to
// version v; PRAGMA user_version holds the version reached. A step, once released, is never
// edited: a later change is a new step, so that a file of any earlier version comes up to date.

namespace vantrel::history {

// The number of steps: the version a file has once opened by this program.
int SchemaStepCount();

// The SQL of step `version` (from 1); nullptr outside 1..SchemaStepCount().
const char* SchemaStep(int version);

}  // namespace vantrel::history
