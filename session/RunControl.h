// What the owner of a job holds over it while it runs on another thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>

#include "core/RegexEngine.h"

namespace zk {

struct RunControl {
  std::atomic<bool> stop{false};
  // The longest one search or replacement may work; past it the job keeps what it has
  // and says so. Zero: no limit.
  std::chrono::milliseconds budget{0};

  bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// Hands the stop request and the budget to an engine, which reads the shared flag inside
// its calls too: even one long call ends within milliseconds of a stop.
class EngineStop {
 public:
  EngineStop(RegexEngine& engine, const RunControl& control) {
    engine.SetStopFlag(&control.stop);
    engine.SetTimeBudget(control.budget);
  }
  EngineStop(const EngineStop&) = delete;
  EngineStop& operator=(const EngineStop&) = delete;
};

// Feeds a text to a piece search a few megabytes at a time: once stopped, the search would
// still decode the rest of a large text before it returned.
template <typename Search>
void FeedUnlessStopped(Search& search, std::string_view text, const RunControl& control) {
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  while (!text.empty() && !control.stopped()) {
    const std::size_t take = std::min(text.size(), kSlice);
    search.Feed(text.substr(0, take));
    text.remove_prefix(take);
  }
}

}  // namespace zk
