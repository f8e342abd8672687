/*
 * Builds the syntax help page: a single list filling the frame, the last box of a column without
 * bars, whose right click copies a term.
 */
#include "ui/SyntaxTab.h"

#include <QFrame>

#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/SyntaxHelp.h"
#include "ui/Toolkit.h"

namespace zk {

void SyntaxTab::Build(QWidget* page) {
  frame_ = Place<QFrame>(page, ctl::框3, 0, 0, 839, 514);
  syntax_ = Place<ListView>(frame_, ctl::语法, 8, 9, 807, 497);
  syntax_->setWhitespaceMarks(false);  // prose, not matched text
  syntax_->list()->appendColumn(PT("表达式"));
  syntax_->list()->appendColumn(PT("注释（右键单击可以复制表达式）"));
  // Both columns start 50 wide; FillSyntaxHelp widens them to fit once the rows are in.
  syntax_->setColumnWidth(0, 50);
  syntax_->setColumnWidth(1, 50);
  column_.SetLast(syntax_);
  fullWidth_ = {syntax_};
}

void SyntaxTab::Bind() { BindSyntaxHelp(window_); }

}  // namespace zk
