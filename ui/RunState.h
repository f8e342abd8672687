// The program-wide run state, in one place. The started program (App) owns it;
// every run and handler reaches it through Runs().
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <filesystem>

#include "core/RegexEngine.h"

namespace zk {

struct RunState {
  // No run starts before the window has restored its settings.
  bool MainWindowReady = false;
  // An extraction job is under way, from its start until its rows are in; a further
  // request meanwhile stops it and starts a fresh one, and restartRequested holds until
  // the stopped one's thread has ended.
  bool extractionRunning = false;
  bool restartRequested = false;
  // Stop request shared by both batch commands; the window's batch job stops on it.
  bool batchStopRequested = false;
  // The expression box that receives a library expression.
  QPointer<QWidget> insertionTarget;
  // The folder of the program, where it keeps the library file and writes the tutorials;
  // empty while no program is started (nothing is then written).
  std::filesystem::path runDirectory;
  // The longest one search or replacement may work in the window; past it the run keeps
  // what it has and says so.
  std::chrono::milliseconds searchBudget{kWindowSearchBudget};
};

// The state of the started program (a state of its own while none is started).
RunState& Runs();

// Makes `state` the program's run state while it lives (App holds one).
class RunStateScope {
 public:
  explicit RunStateScope(RunState& state);
  ~RunStateScope();
  RunStateScope(const RunStateScope&) = delete;
  RunStateScope& operator=(const RunStateScope&) = delete;

 private:
  RunState* previous_;
};

}  // namespace zk
