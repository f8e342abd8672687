#include "ui/ExtractionRun.h"

#include "core/ProgramText.h"
#include "session/ExtractionJob.h"
#include "ui/CaptionNote.h"
#include "ui/Controls.h"
#include "ui/JobRunner.h"
#include "ui/MatchMarks.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// One expression searched: the caption counts the run so far, the table gets the
// expression's group columns when it found something.
void ShowSearched(const ExtractionControls& c, const ExtractedExpression& e) {
  if (e.total == 0) {
    c.caption->setCaption(PT("提取结果 - 完全没有匹配项目"));
    c.caption->setTextColor(255);
  } else {
    c.caption->setTextColor(0);
    c.caption->setCaption(PT("提取结果 - 提取数量:") + std::to_string(e.total) + PT(",子文本数量:") +
                          std::to_string(e.groups));
  }
  ShowProblems(e.problems, c.expressionBox);
  ShowProblems(e.problems, c.caption, {c.lastLeftButton}, c.rightButton);
  if (e.count == 0) return;
  ListModel* table = c.view->list();
  for (int n = 1; n <= e.groups; ++n) {
    const std::string title = PT("子文本 (") + std::to_string(n) + ")";
    if (table->columns() < n + 2) table->appendColumn(title);
    else table->setTitle(n + 1, title);
    table->setTitleColor(n + 1, MatchColor(n));
  }
  // Named groups: the name after the title; the last expression that names one wins.
  for (int n = 1; n < static_cast<int>(e.names.size()); ++n)
    if (!e.names[n].empty()) table->setTitleNote(n + 1, e.names[n], PT("组名：") + e.names[n]);
  table->reserveRows(e.count, e.groups + 2, e.bytes);
}

// Stopped at the user's word: the caption counts the rows that made it into the table.
void ShowStopped(const ExtractionControls& c, const ExtractionResult& r) {
  c.caption->setTextColor(0);
  c.caption->setCaption(r.rowsSent == 0 ? PT("提取结果")
                                        : PT("提取结果 - 提取数量:") + std::to_string(r.rowsSent) +
                                              PT(",子文本数量:") + std::to_string(r.lastGroups));
  ShowProblems(r.problems, c.caption, {c.lastLeftButton}, c.rightButton);
  CaptionNote::Of(c.caption)->RunStopped(false);
}

void ShowFinished(const ExtractionControls& c, const ExtractionResult& r) {
  if (r.stopped) ShowStopped(c, r);
  ShowProblems(r.problems, c.expressionBox);
  FitColumnWidths(c.view);
  std::vector<MatchMarks::Source> marked;
  for (const ExtractionResult::Rows& rows : r.rows) marked.push_back({rows.firstRow, rows.matches});
  MatchMarks::Of(c.sampleBox)->Set(r.lines, std::move(marked));
}

}  // namespace

void RunExtraction(QWidget* window, const ExtractionControls& c, JobRunner& jobs) {
  RunState& run = Runs();
  if (!run.MainWindowReady) return;
  ExtractionRequest request{c.sampleBox->textShared(), c.expressionBox->text(), ReadMatchOptions(window),
                            !c.sampleBox->isPreview()};
  if (request.expressions.empty()) {
    c.expressionBox->setProblem({}, {});
    return;
  }
  ListModel* table = c.view->list();
  // Rows first: dropping columns of a full table would move every cell.
  table->clearRows();
  for (int col = table->columns() - 1; col >= 2; --col) table->deleteColumn(col);
  MatchMarks::Of(c.sampleBox)->Clear();
  CaptionNote::Of(c.caption)->RunStarted();
  // The jobs' deliveries run only while the runner, and so the window, lives.
  jobs.Start(run.searchBudget, [c, table, request = std::move(request)](RunControl& control,
                                                                   const JobRunner::Deliver& deliver) {
    ExtractionSink sink;
    sink.searched = [&](ExtractedExpression e) { deliver([c, e = std::move(e)] { ShowSearched(c, e); }); };
    sink.rows = [&](RowBlock block) { deliver([table, block = std::move(block)] { table->appendRows(block); }); };
    // A job stopped for a newer one delivers nothing more; one stopped by the user
    // still finishes the rows it sent.
    ExtractionResult result = RunExtractionJob(request, control, sink);
    deliver([c, result = std::move(result)] { ShowFinished(c, result); });
  });
}

void FitColumnWidths(ListView* list) {
  ListModel* m = list->list();
  m->commit();
  if (m->rows() == 0) return;
  for (int c = 0; c < m->columns(); ++c)
    list->setColumnWidthCode(c, list->contentWidth(c) > list->titleWidth(c) ? -1 : -2);
}

}  // namespace zk
