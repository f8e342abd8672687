// The replacement run of the second tab: the expressions as a pipeline over the
// sample text, the outcome into the result box.
#pragma once

class QWidget;

namespace zk {

class JobRunner;
class Label;
class TextBox;

// What a replacement reads and fills.
struct ReplacementControls {
  TextBox* sampleBox;
  TextBox* expressionBox;
  TextBox* replacementBox;
  TextBox* resultBox;
  Label* caption;                 // over the result
  const QWidget* lastLeftButton;  // the caption's note goes between these two
  const QWidget* rightButton;
};

// Starts a run as a job of `jobs`, with the options of `window` (the main window), which
// also shows the run's steps. An older run still going gives up: only the newest result
// is shown.
void RunReplacement(QWidget* window, const ReplacementControls& controls, JobRunner& jobs);

}  // namespace zk
