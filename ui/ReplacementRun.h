// The replacement run of the second tab: the expressions as a pipeline over the
// sample text, the outcome into the result box.
#pragma once

class QWidget;

namespace zk {

class JobRunner;

// Starts a run over the controls of `window` (the main window) as a job of `jobs`. An
// older run still going gives up: only the newest result is shown.
void RunReplacement(QWidget* window, JobRunner& jobs);

}  // namespace zk
