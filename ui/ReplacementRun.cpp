#include "ui/ReplacementRun.h"

#include <QPointer>

#include <algorithm>

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/RegexEngine.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/EventPump.h"
#include "ui/MatchMarks.h"
#include "ui/ReplacementSteps.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// Makes a run the current replacement for its lifetime; a newer one stops it.
class CurrentReplacement {
 public:
  explicit CurrentReplacement(RunState& run) : run_(run) {
    if (run_.currentReplacementStop) *run_.currentReplacementStop = true;
    run_.currentReplacementStop = &superseded;
  }
  ~CurrentReplacement() {
    if (run_.currentReplacementStop == &superseded) run_.currentReplacementStop = nullptr;
  }
  CurrentReplacement(const CurrentReplacement&) = delete;
  CurrentReplacement& operator=(const CurrentReplacement&) = delete;
  bool superseded = false;

 private:
  RunState& run_;
};

}  // namespace

void RunReplacement(QWidget* window) {
  RunState& run = Runs();
  if (!run.MainWindowReady) return;
  TextBox* expressionBox = Control<TextBox>(window, ctl::编辑框匹配表达式);
  const std::string expressionText = expressionBox->text();
  if (expressionText.empty()) {
    expressionBox->setProblem({}, {});
    return;
  }
  CurrentReplacement current(run);
  const QPointer<QWidget> alive(window);
  RegexEngine engine;
  engine.SetEventPump([] { ProcessPendingEvents(); });
  engine.SetStopFlag(&current.superseded);
  engine.SetTimeBudget(run.searchBudget);
  const std::vector<std::string> expressions = SplitExpressions(expressionText);
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  const std::vector<std::string> replacements =
      PairReplacements(Control<TextBox>(window, ctl::编辑框替换表达式)->text(), expressions.size());
  TextBox* sampleBox = Control<TextBox>(window, ctl::编辑框替换文本);
  MatchMarks::Of(sampleBox)->Clear();
  // The box's own bytes, uncopied unless line breaks must be corrected.
  std::shared_ptr<const std::string> sample = sampleBox->textShared();
  if (ReadMatchOptions(window).correctLineBreaks && !LineBreaksAreCorrect(*sample))
    sample = std::make_shared<const std::string>(CorrectLineBreaks(*sample));
  std::string working;  // the text after the last step so far
  // The first step keeps what it replaced, for the sample box to show.
  std::shared_ptr<const SubjectText> firstSubject;
  std::shared_ptr<const MatchList> firstMatches;
  RunProblems problems;
  std::vector<ReplacementStep> steps;
  size_t keptBytes = 0;
  for (size_t i = 0; i < expressions.size(); ++i) {
    if (expressions[i].empty()) continue;
    engine.Compile(expressions[i], ReadMatchOptions(window));
    problems.Compiled(engine, static_cast<int>(i), offsets[i], expressions[i]);
    if (!firstSubject) {
      // In pieces with the window working between them; a newer replacement or a
      // closed window ends this one after the decoding.
      firstSubject = SubjectText::FromProgramText(*sample, [] { ProcessPendingEvents(); });
      if (!alive || current.superseded) return;
      working = engine.ReplaceKeepingMatches(firstSubject, replacements[i]);
      firstMatches = engine.Matches();
    } else {
      working = engine.Replace(working, replacements[i]);
    }
    if (!alive || current.superseded) return;
    const bool keep = keptBytes + working.size() <= kKeptStepBytes;
    steps.push_back({expressions[i], replacements[i], engine.ReplaceCount(), {}, keep});
    if (steps.back().kept) {
      steps.back().after = working;
      keptBytes += working.size();
    }
    problems.Searched(engine, static_cast<int>(i), true);
    ProcessPendingEvents(true);
    if (!alive || current.superseded) return;
  }
  Control<TextBox>(window, ctl::编辑框替换结果)->setText(firstSubject ? working : *sample);
  ShowReplacementSteps(window, std::move(steps));
  problems.ShowOnExpressionBox(expressionBox);
  problems.ShowOnCaption(Control<Label>(window, ctl::标签7), Control<QWidget>(window, ctl::标签18),
                         Control<QWidget>(window, ctl::标签批量替换));
  // A box shown in part is never marked.
  if (firstSubject && firstMatches && !sampleBox->isPreview())
    MatchMarks::Of(sampleBox)->Set(firstSubject, {{0, firstMatches}});
}

}  // namespace zk
