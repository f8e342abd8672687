#include "ui/ReplacementRun.h"

#include <QComboBox>

#include "session/ReplacementJob.h"
#include "ui/CaptionNote.h"
#include "ui/Controls.h"
#include "ui/JobRunner.h"
#include "ui/MatchMarks.h"
#include "ui/ReplacementSteps.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

void RunReplacement(QWidget* window, const ReplacementControls& c, JobRunner& jobs) {
  RunState& run = Runs();
  if (!run.MainWindowReady) return;
  ReplacementRequest request{c.sampleBox->textShared(), c.expressionBox->text(), c.replacementBox->text(),
                             ReadMatchOptions(window), !c.sampleBox->isPreview()};
  if (request.expressions.empty()) {
    c.expressionBox->setProblem({}, {});
    return;
  }
  MatchMarks::Of(c.sampleBox)->Clear();
  CaptionNote::Of(c.caption)->RunStarted();
  // The jobs' deliveries run only while the runner, and so the window, lives.
  jobs.Start(run.searchBudget, [window, c, request = std::move(request)](RunControl& control,
                                                                          const JobRunner::Deliver& deliver) {
    ReplacementResult result = RunReplacementJob(request, control);
    if (result.stopped) {
      // Only a stop at the user's word arrives: a job that a newer one replaced is not current.
      deliver([c] { CaptionNote::Of(c.caption)->RunStopped(true); });
      return;
    }
    auto marks = std::make_pair(result.firstLines, result.firstMatches);
    deliver([window, c, result = std::move(result)]() mutable {
      c.resultBox->setTextInPiecesShared(std::move(result.text));
      ShowReplacementSteps(window, std::move(result.steps));
      ShowProblems(result.problems, c.expressionBox);
      // The step list lies over the caption too, after the copy label.
      ShowProblems(result.problems, c.caption, {c.lastLeftButton, window->findChild<QComboBox*>(QU(kStepListName))},
                   c.rightButton);
    });
    // Apart: each takes milliseconds on a large text, and the window works between them.
    deliver([c, marks] {
      // A box shown in part is never marked.
      if (marks.first && marks.second && !c.sampleBox->isPreview())
        MatchMarks::Of(c.sampleBox)->Set(marks.first, {{0, marks.second}});
    });
  });
}

}  // namespace zk
