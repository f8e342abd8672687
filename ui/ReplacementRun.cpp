#include "ui/ReplacementRun.h"

#include "session/ReplacementJob.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/JobRunner.h"
#include "ui/MatchMarks.h"
#include "ui/ReplacementSteps.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

void RunReplacement(QWidget* window, JobRunner& jobs) {
  RunState& run = Runs();
  if (!run.MainWindowReady) return;
  TextBox* expressionBox = Control<TextBox>(window, ctl::编辑框匹配表达式);
  TextBox* sampleBox = Control<TextBox>(window, ctl::编辑框替换文本);
  ReplacementRequest request{sampleBox->textShared(), expressionBox->text(),
                             Control<TextBox>(window, ctl::编辑框替换表达式)->text(), ReadMatchOptions(window)};
  if (request.expressions.empty()) {
    expressionBox->setProblem({}, {});
    return;
  }
  MatchMarks::Of(sampleBox)->Clear();
  jobs.Start(run.searchBudget, [window, request = std::move(request)](RunControl& control,
                                                                       const JobRunner::Deliver& deliver) {
    ReplacementResult result = RunReplacementJob(request, control);
    if (result.stopped) return;
    auto marks = std::make_pair(result.firstSubject, result.firstMatches);
    deliver([window, result = std::move(result)]() mutable {
      Control<TextBox>(window, ctl::编辑框替换结果)->setTextInPieces(result.text);
      ShowReplacementSteps(window, std::move(result.steps));
      ShowProblems(result.problems, Control<TextBox>(window, ctl::编辑框匹配表达式));
      ShowProblems(result.problems, Control<Label>(window, ctl::标签7), Control<QWidget>(window, ctl::标签18),
                   Control<QWidget>(window, ctl::标签批量替换));
    });
    // Apart: each takes milliseconds on a large text, and the window works between them.
    deliver([window, marks] {
      TextBox* sampleBox = Control<TextBox>(window, ctl::编辑框替换文本);
      // A box shown in part is never marked.
      if (marks.first && marks.second && !sampleBox->isPreview())
        MatchMarks::Of(sampleBox)->Set(marks.first, {{0, marks.second}});
    });
  });
}

}  // namespace zk
