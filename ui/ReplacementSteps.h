// The replacement pipeline step by step: beside the result caption, a list of the
// last run's steps (expression, replacement, how many replacements); choosing one
// shows the text as it was after that step, read-only, over the result box, which
// itself always holds the final result.
#pragma once

#include <string>
#include <vector>

#include "session/ReplacementJob.h"

class QComboBox;
class QWidget;

namespace zk {

class TextBox;

// Names of the step list and of the box that shows a step's text.
inline constexpr char kStepListName[] = "替换步骤";
inline constexpr char kStepTextName[] = "替换步骤文本";

// Shows the steps of a finished run (made on first use) and goes back to the final result.
void ShowReplacementSteps(QWidget* window, std::vector<ReplacementStep> steps);
// Shows the text after step `step` (1-based), or the final result for 0.
void ChooseReplacementStep(QWidget* window, int step);

}  // namespace zk
