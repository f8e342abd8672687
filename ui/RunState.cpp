/*
 * Holds the current run state: a standalone one until a scope installs another, which it swaps
 * back out when it ends.
 */
#include "ui/RunState.h"

namespace zk {

namespace {

RunState*& Current() {
  static RunState standalone;
  static RunState* current = &standalone;
  return current;
}

}  // namespace

RunState& Runs() { return *Current(); }

RunStateScope::RunStateScope(RunState& state) : previous_(Current()) { Current() = &state; }

RunStateScope::~RunStateScope() { Current() = previous_; }

}  // namespace zk
