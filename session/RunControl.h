// What the owner of a job holds over it while it runs on another thread.
#pragma once

#include <atomic>
#include <chrono>

#include "core/RegexEngine.h"

namespace zk {

struct RunControl {
  std::atomic<bool> stop{false};
  // The longest one search or replacement may work; past it the job keeps what it has
  // and says so. Zero: no limit.
  std::chrono::milliseconds budget{0};

  bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// Hands the stop request to an engine. The engine reads a plain flag after its pump,
// so the pump copies the shared one there; the object must outlive the engine's work.
class EngineStop {
 public:
  EngineStop(RegexEngine& engine, const RunControl& control) : control_(control) {
    engine.SetEventPump([this] { stopped_ = control_.stopped(); });
    engine.SetStopFlag(&stopped_);
    engine.SetTimeBudget(control.budget);
  }
  EngineStop(const EngineStop&) = delete;
  EngineStop& operator=(const EngineStop&) = delete;

 private:
  const RunControl& control_;
  bool stopped_ = false;
};

}  // namespace zk
