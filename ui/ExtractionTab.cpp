/*
 * Builds and wires the extraction tab: Build places the controls at fixed positions and groups
 * them for resizing, and Bind connects them, so Bind must run after Build has filled the pointers.
 * Edits to either text box, the run label and option clicks all go through Run, which hands the
 * controls to RunExtraction on the tab's own JobRunner. Each change of that runner is copied into
 * the shared run flags. The copy label, Ctrl+C, the right-click menu and the batch output all
 * render rows through the template kept in the tag of the format label.
 */
#include "ui/ExtractionTab.h"

#include <QFrame>
#include <QMenu>

#include "core/OutputTemplate.h"
#include "core/ProgramText.h"
#include "ui/BatchLabels.h"
#include "ui/CaptionNote.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/ExtractionRun.h"
#include "ui/JobRunner.h"
#include "ui/MatchMarks.h"
#include "ui/RunState.h"
#include "ui/TextEntryDialog.h"
#include "ui/Toolkit.h"

namespace zk {

ExtractionTab::ExtractionTab(QWidget* window, JobRunner& batchJobs)
    : Tab(window), batchJobs_(batchJobs), jobs_(new JobRunner(this)) {
  // Each job start or thread end refreshes the shared flags: running while any worker thread
  // remains, restart requested while an older job is still winding down under a newer one.
  connect(jobs_, &JobRunner::changed, this, [this] {
    Runs().extractionRunning = jobs_->busy();
    Runs().restartRequested = jobs_->handingOver();
  });
}

// Before the controls go: no job may deliver to them any more.
ExtractionTab::~ExtractionTab() { delete jobs_; }

void ExtractionTab::Build(QWidget* page) {
  frame_ = Place<QFrame>(page, ctl::框1, 0, 0, 711, 514);
  QWidget* box = frame_;
  Label* sampleCaption = AddLabel(box, ctl::标签2, {8, 8, 659, 24}, "要提取的文本", false);
  // Creates the sample's clear, paste and copy labels under these three names on the caption's
  // row; Build fetches them back by the same names further down.
  AddEditButtons(box, 8, ctl::标签23, ctl::标签10, ctl::标签11);
  sample_ = AddTextBox(box, ctl::编辑框提取文本, {8, 31, 659, 105});
  auto* bar1 = Place<SplitterBar>(box, ctl::分隔条_提取1, 8, 136, 648, 12);
  Label* expressionCaption = AddLabel(box, ctl::标签1, {8, 148, 659, 24}, "提取表达式", false);
  AddEditButtons(box, 148, ctl::标签22, ctl::标签8, ctl::标签9);
  Label* explain = AddLabel(box, ctl::标签解释提取, {197, 148, 64, 24}, "解释..", true);
  expressions_ = AddExpressionBox(box, ctl::编辑框提取表达式, {8, 171, 659, 54});
  auto* bar2 = Place<SplitterBar>(box, ctl::分隔条_提取2, 8, 225, 648, 12);
  caption_ = AddLabel(box, ctl::标签3, {8, 237, 659, 24}, "提取结果", false);
  run_ = AddLabel(box, ctl::标签提取, {8, 237, 127, 24}, "提取", true);
  copyRows_ = AddLabel(box, ctl::标签13, {134, 237, 64, 24}, "复制", true);
  outputTemplate_ = AddLabel(box, ctl::标签19, {197, 237, 64, 24}, "格式..", true);
  // The template starts as #0, the match column alone, so a copy gives one match per line.
  outputTemplate_->setProperty("tag", QU("#0"));
  batch_ = AddLabel(box, ctl::标签批量提取, {540, 237, 127, 24}, "批量提取..", true);
  results_ = Place<ListView>(box, ctl::提取结果, 8, 260, 659, 246);
  // Columns 0 and 1 last through every run; each run deletes column 2 and any later ones and
  // rebuilds them from its group count.
  results_->list()->appendColumn(PT("序号"));
  results_->list()->appendColumn(PT("提取文本"));
  results_->list()->appendColumn(PT("子文本"));
  results_->setColumnWidth(0, 50);
  results_->setColumnWidth(1, 100);
  results_->setColumnWidth(2, 150);
  results_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results_->list()->setTitleColor(1, MatchColor(0));
  // Design-time tag: the sample is kept as a side file of bytes.
  SetTag(sample_, PT(kTagBytes));

  clearSample_ = Control<Label>(box, ctl::标签23);
  pasteSample_ = Control<Label>(box, ctl::标签10);
  copySample_ = Control<Label>(box, ctl::标签11);
  clearExpressions_ = Control<Label>(box, ctl::标签22);
  pasteExpressions_ = Control<Label>(box, ctl::标签8);
  copyExpressions_ = Control<Label>(box, ctl::标签9);
  column_.Add({bar1, sample_, {clearExpressions_, pasteExpressions_, copyExpressions_, explain}, expressionCaption, expressions_});
  column_.Add({bar2, expressions_, {copyRows_, outputTemplate_, run_, batch_}, caption_, results_});
  column_.SetLast(results_);
  fullWidth_ = {sample_, expressions_, results_, expressionCaption, sampleCaption, caption_, bar1, bar2};
}

void ExtractionTab::Layout(QSize page) {
  Tab::Layout(page);
  // Keeps the batch label flush with the caption's right edge however wide the page gets: at the
  // design size, 8 + 659 - 127 puts it at x 540.
  batch_->move(caption_->x() + caption_->width() - batch_->width(), batch_->y());
}

void ExtractionTab::Bind() {
  connect(run_, &Label::leftPressed, this, [this] { Run(); });
  CaptionNote::Of(caption_)->Watch(*jobs_);
  // Every edit of either box starts a run, and the runner makes it current, so the run already in
  // progress stops and what it still sends is dropped.
  for (TextBox* box : {sample_, expressions_}) RunAfterEdits(box, [this] { Run(); });
  BindEditButtons(sample_, clearSample_, pasteSample_, copySample_);
  BindEditButtons(expressions_, clearExpressions_, pasteExpressions_, copyExpressions_);
  connect(copyRows_, &Label::leftPressed, this, &ExtractionTab::CopyResultRows);
  connect(results_, &ListView::copyPressed, this, &ExtractionTab::CopySelectedRows);
  // The match of the row that becomes current is shown in the sample text.
  connect(results_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
    // The index is invalid while the table is cleared for a new run, and nothing is selected then.
    if (now.isValid()) MatchMarks::Of(sample_)->SelectRow(now.row());
  });
  connect(results_, &ListView::rightClickedCell, this,
          [this](int row, int column, QPoint at) { ResultMenu(row, column, at.isNull() ? QPoint(1, 1) : at); });
  connect(outputTemplate_, &Label::leftPressed, this, &ExtractionTab::EditOutputTemplate);
  connect(batch_, &Label::leftPressed, this,
          [this](int, int, int keys) { BatchLabelPressed(window_, batchJobs_, true, false, keys); });
  connect(batch_, &Label::rightPressed, this,
          [this](int, int, int keys) { BatchLabelPressed(window_, batchJobs_, true, true, keys); });
}

void ExtractionTab::StopRun() { jobs_->RequestStop(); }

void ExtractionTab::Run() {
  // The format and batch labels are the two the caption's note goes between.
  RunExtraction(window_, {sample_, expressions_, results_, caption_, outputTemplate_, batch_}, *jobs_);
}

std::string ExtractionTab::RenderResultRows() const {
  std::vector<int> rows = results_->selectedRowIndexes();
  // A single selected row counts as no selection, so the copy label still gives the whole table:
  // with 3 rows and only row 1 selected, rows 0, 1 and 2 are rendered.
  if (rows.size() < 2) {
    rows.resize(results_->list()->rows());
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) rows[r] = r;
  }
  return RenderResultRows(rows);
}

std::string ExtractionTab::RenderResultRows(const std::vector<int>& rows) const {
  const std::string outputTemplate = Tag(outputTemplate_);
  const ListModel* table = results_->list();
  std::string out;
  std::string line;
  std::string scratch;
  for (int r : rows) {
    // Indexes outside the table are skipped, not rendered as empty lines.
    if (r < 0 || r >= table->rows()) continue;
    line.clear();
    // The template sees every column, group columns included; line and scratch are reused from row
    // to row to save allocations.
    RenderTemplateTo(outputTemplate, table->columns(), [table, r](int c) { return table->cellView(r, c); }, line,
                     scratch);
    // Rows that render empty before the first line leave no trace; later ones give empty lines.
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  return out;
}

QMenu* ExtractionTab::ResultMenu(int row, int column, QPoint globalPos) {
  const ListModel* table = results_->list();
  // A row outside the table gets no menu, and the caller gets nullptr.
  if (row < 0 || row >= table->rows()) return nullptr;
  QMenu* menu = new QMenu(window_);
  menu->setObjectName(QU("结果右键菜单"));
  // Deleted once closed; the window, as its parent, also owns a menu that is never shown.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [this, menu](const char* caption, std::string text) {
    // Each action copies the text taken when the menu was built, not the cell as it is when the
    // action is clicked.
    connect(menu->addAction(QU(caption)), &QAction::triggered, this, [this, text = std::move(text)] {
      SetClipboardText(text);
      ShowCopiedFeedback(copyRows_);
    });
  };
  // Column -1 means the click was not over a cell, so there is no cell item.
  if (column >= 0) add("复制单元格", table->cell(row, column));
  std::string cells;
  for (int c = 0; c < table->columns(); ++c) {
    if (c > 0) cells += '\t';
    cells += table->cellView(row, c);
  }
  add("复制整行（制表符分隔）", std::move(cells));
  add("复制匹配文本", table->cell(row, 1));
  if (!globalPos.isNull()) menu->popup(globalPos);
  return menu;
}

void ExtractionTab::CopyResultRows() {
  SetClipboardText(RenderResultRows());
  ShowCopiedFeedback(copyRows_);
}

void ExtractionTab::CopySelectedRows() {
  const std::vector<int> rows = results_->selectedRowIndexes();
  // Unlike the copy label, an empty selection copies nothing and leaves the clipboard as it was.
  if (rows.empty()) return;
  SetClipboardText(RenderResultRows(rows));
  ShowCopiedFeedback(copyRows_);
}

void ExtractionTab::EditOutputTemplate() {
  std::string result;
  TextEntryOptions dialog;
  dialog.initialText = Tag(outputTemplate_);
  dialog.prompt = PT("请输入要复制的列：## 序号列，#0 提取文本列，子文本列按顺序引用 #1 #2 #3 ...\r\n"
                     "可以多列组合引用（批量提取时使用这里的设置格式输出保存）：");
  dialog.result = &result;
  dialog.bodyHeight = 50;
  // Cancelling leaves the template unchanged; an accepted text replaces it even when it is empty.
  if (ShowTextEntryDialog(dialog)) SetTag(outputTemplate_, result);
}

}  // namespace zk
