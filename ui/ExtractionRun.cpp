#include "ui/ExtractionRun.h"

#include <QPointer>

#include "core/ExpressionList.h"
#include "core/LineBreaks.h"
#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/EventPump.h"
#include "ui/MatchMarks.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// What the rows of a match list take in the table: the row numbers, and every
// group's text at two bytes a character, which most characters do not exceed.
std::size_t TableBytes(const MatchList& matches) {
  std::size_t bytes = 0;
  for (int k = 1, digits = 1, next = 10; k <= matches.Count(); ++k) {
    if (k == next) {
      ++digits;
      next = next > 100'000'000 ? 0x7FFFFFFF : next * 10;
    }
    bytes += static_cast<std::size_t>(digits);
    for (int g = 0; g <= matches.GroupCount(); ++g) {
      const std::uint32_t start = matches.Start(k, g), end = matches.End(k, g);
      if (start != MatchList::kUnset && end > start) bytes += 2 * static_cast<std::size_t>(end - start);
    }
  }
  return bytes;
}

}  // namespace

void RunExtraction(QWidget* window) {
  RunState& run = Runs();
  if (!run.MainWindowReady) return;
  TextBox* expressionBox = Control<TextBox>(window, ctl::编辑框提取表达式);
  const std::string boxText = expressionBox->text();
  if (boxText.empty()) {
    expressionBox->setProblem({}, {});
    return;
  }
  if (run.extractionRunning) {
    run.restartRequested = true;
    return;
  }
  run.extractionRunning = true;
  const QPointer<QWidget> alive(window);
  // The window went away while the run let it work: nothing left to fill.
  auto gone = [&] {
    if (alive) return false;
    run.extractionRunning = false;
    return true;
  };
  auto handOver = [&] {
    run.restartRequested = false;
    run.extractionRunning = false;
    RunExtraction(window);
  };

  RegexEngine engine;
  engine.SetEventPump([] { ProcessPendingEvents(); });
  engine.SetStopFlag(&run.restartRequested);
  engine.SetTimeBudget(run.searchBudget);
  ListView* view = Control<ListView>(window, ctl::提取结果);
  ListModel* table = view->list();
  Label* caption = Control<Label>(window, ctl::标签3);
  const QWidget* lastLeftButton = Control<QWidget>(window, ctl::标签19);
  const QWidget* rightButton = Control<QWidget>(window, ctl::标签批量提取);
  // Rows first: dropping columns of a full table would move every cell.
  table->clearRows();
  for (int c = table->columns() - 1; c >= 2; --c) table->deleteColumn(c);

  const std::vector<std::string> expressions = SplitExpressions(boxText);
  const std::vector<size_t> offsets = EntryOffsets(expressions);
  TextBox* sampleBox = Control<TextBox>(window, ctl::编辑框提取文本);
  MatchMarks* marks = MatchMarks::Of(sampleBox);
  marks->Clear();
  std::vector<MatchMarks::Source> marked;
  // Each step before the search takes milliseconds a megabyte: the window works
  // between them, and a newer request or a closed window ends the run there.
  auto interrupted = [&] {
    ProcessPendingEvents();
    return gone() || run.restartRequested;
  };
  auto endEarly = [&] {
    if (alive) handOver();
  };
  if (interrupted()) return endEarly();
  // Decoded once for every expression of the run, straight from the box's own bytes
  // unless line breaks must be corrected first.
  std::shared_ptr<const std::string> sample = sampleBox->textShared();
  if (ReadMatchOptions(window).correctLineBreaks && !LineBreaksAreCorrect(*sample))
    sample = std::make_shared<const std::string>(CorrectLineBreaks(*sample));
  const std::shared_ptr<const SubjectText> subject =
      SubjectText::FromProgramText(*sample, [] { ProcessPendingEvents(); });
  sample.reset();
  if (interrupted()) return endEarly();

  RunProblems problems;
  long long total = 0;
  for (size_t e = 0; e < expressions.size(); ++e) {
    std::string expression = expressions[e];
    TrimTrailingBars(expression);
    if (expression.empty()) continue;
    engine.Compile(expression, ReadMatchOptions(window));
    problems.Compiled(engine, static_cast<int>(e), offsets[e], expression);
    problems.ShowOnExpressionBox(expressionBox);
    total += engine.SearchAll(subject);
    if (gone()) return;
    // A newer request stopped the search.
    if (run.restartRequested) return handOver();
    problems.Searched(engine, static_cast<int>(e), false);
    const int groups = engine.GroupCount();
    if (total == 0) {
      caption->setCaption(PT("提取结果 - 完全没有匹配项目"));
      caption->setTextColor(255);
    } else {
      caption->setTextColor(0);
      caption->setCaption(PT("提取结果 - 提取数量:") + std::to_string(total) + PT(",子文本数量:") +
                          std::to_string(groups));
    }
    problems.ShowOnCaption(caption, lastLeftButton, rightButton);
    std::vector<std::string> titles;
    for (int n = 1; n <= groups; ++n) titles.push_back(PT("子文本 (") + std::to_string(n) + ")");
    const std::shared_ptr<const MatchList> matches = engine.Matches();
    const int count = matches ? matches->Count() : 0;
    marked.push_back({table->rows(), matches});
    table->reserveRows(count, groups + 2, TableBytes(*matches));
    for (int k = 1; k <= count; ++k) {
      ProcessPendingEvents();
      if (gone()) return;
      if (run.restartRequested) return handOver();
      table->appendRow(std::to_string(k));
      matches->AppendText(k, 0, table->buffer());
      table->closeCell(1);
      for (int n = 1; n <= groups; ++n) {
        ProcessPendingEvents();
        if (gone()) return;
        if (table->columns() < n + 2) table->appendColumn(titles[n - 1]);
        else table->setTitle(n + 1, titles[n - 1]);
        table->setTitleColor(n + 1, MatchColor(n));
        matches->AppendText(k, n, table->buffer());
        table->closeCell(n + 1);
        ProcessPendingEvents();
        if (gone()) return;
      }
    }
    // Named groups: the name after the title; the last expression that names one wins.
    const std::vector<std::string> names = engine.GroupNames();
    for (int n = 1; n < static_cast<int>(names.size()); ++n)
      if (!names[n].empty()) table->setTitleNote(n + 1, names[n], PT("组名：") + names[n]);
  }
  problems.ShowOnExpressionBox(expressionBox);
  FitColumnWidths(view);
  marks->Set(subject, std::move(marked));
  run.extractionRunning = false;
}

void FitColumnWidths(ListView* list) {
  ListModel* m = list->list();
  m->commit();
  if (m->rows() == 0) return;
  for (int c = 0; c < m->columns(); ++c) {
    const int longest = m->longestCellRow(c);
    const bool wide = longest >= 0 && m->cellView(longest, c).size() > m->title(c).size();
    list->setColumnWidthCode(c, wide ? -1 : -2);
  }
}

}  // namespace zk
