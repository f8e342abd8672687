// The replacement pipeline step by step: beside the result caption, a list of the
// last run's steps (expression, replacement, how many replacements); choosing one
// shows the text as it was after that step, read-only, over the result box, which
// itself always holds the final result.
#pragma once

#include <string>
#include <vector>

class QComboBox;
class QWidget;

namespace zk {

class TextBox;

struct ReplacementStep {
  std::string expression;
  std::string replacement;
  int replaced = 0;
  std::string after;  // the text after the step
  bool kept = true;   // false: the text was too large to keep
};

// Names of the step list and of the box that shows a step's text.
inline constexpr char kStepListName[] = "替换步骤";
inline constexpr char kStepTextName[] = "替换步骤文本";

// Intermediate texts are kept up to this many bytes in all; a run over a larger text lists its steps only.
inline constexpr size_t kKeptStepBytes = size_t{256} << 20;

// Shows the steps of a finished run (made on first use) and goes back to the final result.
void ShowReplacementSteps(QWidget* window, std::vector<ReplacementStep> steps);
// Shows the text after step `step` (1-based), or the final result for 0.
void ChooseReplacementStep(QWidget* window, int step);

}  // namespace zk
