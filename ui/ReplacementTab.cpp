/*
 * Builds the replacement page and wires its controls. The page is a column of four boxes: the
 * sample, the match expressions, the replacement expressions and the result, parted by three
 * splitter bars. Build places the controls and describes them to the splitter column and the
 * full-width list. Bind connects the run, edit and batch labels. Run hands the four boxes and the
 * result row's labels to RunReplacement with the tab's own job runner, whose jobs the result
 * caption's note follows. The batch label works with the runner the window passes in. Layout keeps
 * that label at the right end of the result caption.
 */
#include "ui/ReplacementTab.h"

#include <QFrame>

#include "core/ProgramText.h"
#include "ui/BatchLabels.h"
#include "ui/CaptionNote.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/JobRunner.h"
#include "ui/ReplacementRun.h"
#include "ui/Toolkit.h"

namespace zk {

// The tab's own runner is made here and deleted in the destructor; batchJobs_ is only referenced,
// so the window's runner has to outlive the tab.
ReplacementTab::ReplacementTab(QWidget* window, JobRunner& batchJobs)
    : Tab(window), batchJobs_(batchJobs), jobs_(new JobRunner(this)) {}

// Before the controls go: no job may deliver to them any more.
ReplacementTab::~ReplacementTab() { delete jobs_; }

void ReplacementTab::Build(QWidget* page) {
  // These are the design sizes; Layout later stretches the frame to the page and the boxes to its
  // width.
  frame_ = Place<QFrame>(page, ctl::框2, 0, 0, 679, 514);
  QWidget* box = frame_;
  // The sample caption is not kept as a member; it is only needed for the full-width list below.
  Label* sampleCaption = AddLabel(box, ctl::标签5, {8, 8, 659, 24}, "要替换的文本", false);
  // The edit labels sit at x 8, 71 and 134. They are created after the caption so that they lie
  // over it.
  AddEditButtons(box, 8, ctl::标签27, ctl::标签20, ctl::标签21);
  sample_ = AddTextBox(box, ctl::编辑框替换文本, {8, 31, 659, 105});
  auto* bar1 = Place<SplitterBar>(box, ctl::分隔条_替换1, 8, 136, 648, 12);
  Label* expressionCaption = AddLabel(box, ctl::标签6, {8, 148, 659, 24}, "匹配表达式", false);
  AddEditButtons(box, 148, ctl::标签25, ctl::标签14, ctl::标签15);
  // The explain label starts at x 197, just right of the three edit labels (8 to 198) on the
  // expression caption row.
  Label* explain = AddLabel(box, ctl::标签解释替换, {197, 148, 64, 24}, "解释..", true);
  expressions_ = AddExpressionBox(box, ctl::编辑框匹配表达式, {8, 171, 659, 54});
  auto* bar2 = Place<SplitterBar>(box, ctl::分隔条_替换2, 8, 225, 648, 12);
  Label* replacementCaption = AddLabel(box, ctl::标签4, {8, 237, 659, 24}, "替换表达式", false);
  AddEditButtons(box, 237, ctl::标签24, ctl::标签16, ctl::标签17);
  replacements_ = AddExpressionBox(box, ctl::编辑框替换表达式, {8, 260, 659, 54});
  auto* bar3 = Place<SplitterBar>(box, ctl::分隔条_替换3, 8, 314, 648, 12);
  resultCaption_ = AddLabel(box, ctl::标签7, {8, 326, 659, 24}, "替换结果", false);
  // On the result row, run covers the place that clear and paste take on the other rows, and copy
  // sits at x 134 as elsewhere.
  run_ = AddLabel(box, ctl::标签替换, {8, 326, 127, 24}, "替换", true);
  copyResult_ = AddLabel(box, ctl::标签18, {134, 326, 64, 24}, "复制", true);
  // The design x of 540 only holds until the first Layout, which moves the label to the caption's
  // right end.
  batch_ = AddLabel(box, ctl::标签批量替换, {540, 326, 127, 24}, "批量替换..", true);
  result_ = AddTextBox(box, ctl::编辑框替换结果, {8, 349, 659, 155});
  // Design-time tags: the sample is kept as a side file of bytes, the result not at all.
  SetTag(sample_, PT(kTagBytes));
  SetTag(result_, PT(kTagNeverSave));

  // AddEditButtons returns nothing, so its labels are fetched back by name.
  auto at = [box](const char* name) { return Control<Label>(box, name); };
  // Each link's label list is moved to the top of the row under its bar. The expression row also
  // carries the explain label.
  column_.Add({bar1, sample_, {at(ctl::标签25), at(ctl::标签14), at(ctl::标签15), explain}, expressionCaption, expressions_});
  column_.Add({bar2, expressions_, {at(ctl::标签24), at(ctl::标签16), at(ctl::标签17)}, replacementCaption,
               replacements_});
  column_.Add({bar3, replacements_, {copyResult_, run_, batch_}, resultCaption_, result_});
  // The result box is the last box: it stretches down to the page's bottom margin.
  column_.SetLast(result_);
  fullWidth_ = {sample_,         expressions_, replacements_, result_, sampleCaption, expressionCaption,
                replacementCaption, resultCaption_, bar1, bar2, bar3};
}

void ReplacementTab::Layout(QSize page) {
  Tab::Layout(page);
  // The batch label's right edge is aligned to the caption's right edge. For the design caption (x
  // 8, width 659) and a label 127 wide, x = 540. A page 800 wide makes the caption 784 wide, so x
  // = 665.
  batch_->move(resultCaption_->x() + resultCaption_->width() - batch_->width(), batch_->y());
}

void ReplacementTab::Bind() {
  auto at = [this](const char* name) { return Control<Label>(frame_, name); };
  // A press on run replaces at once, whether or not auto-run is ticked.
  connect(run_, &Label::leftPressed, this, [this] { Run(); });
  CaptionNote::Of(resultCaption_)->Watch(*jobs_);
  // Only the three input boxes trigger auto-runs; edits in the result box start nothing.
  for (TextBox* box : {sample_, expressions_, replacements_}) RunAfterEdits(box, [this] { Run(); });
  BindEditButtons(sample_, at(ctl::标签27), at(ctl::标签20), at(ctl::标签21));
  BindEditButtons(expressions_, at(ctl::标签25), at(ctl::标签14), at(ctl::标签15));
  BindEditButtons(replacements_, at(ctl::标签24), at(ctl::标签16), at(ctl::标签17));
  // The result box has only a copy label, no clear or paste.
  BindEditButtons(result_, nullptr, nullptr, copyResult_);
  // The left and right presses differ only in the fourth argument to BatchLabelPressed. Both go to
  // the window's batch runner, not the tab's.
  connect(batch_, &Label::leftPressed, this,
          [this](int, int, int keys) { BatchLabelPressed(window_, batchJobs_, false, false, keys); });
  connect(batch_, &Label::rightPressed, this,
          [this](int, int, int keys) { BatchLabelPressed(window_, batchJobs_, false, true, keys); });
}

// Only the tab's own runner is asked to stop; a batch job keeps going.
void ReplacementTab::StopRun() { jobs_->RequestStop(); }

void ReplacementTab::Run() {
  RunReplacement(window_, {sample_, expressions_, replacements_, result_, resultCaption_, copyResult_, batch_}, *jobs_);
}

}  // namespace zk
