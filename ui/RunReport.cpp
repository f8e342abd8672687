/*
 * Reads the window's option boxes, label tags, encoding list, filter and current tab into plain
 * structs, and shows a run's problems on an expression box or as a note after a caption. Every
 * control is looked up by name on the window. A missing check box reads as unticked, and a missing
 * combo box, filter box or tab widget leaves its field at the struct's default.
 */
#include "ui/RunReport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include <iterator>

#include "ui/CaptionNote.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

bool Ticked(const QWidget* window, const char* name) {
  const QCheckBox* box = Control<QCheckBox>(window, name);
  return box && box->isChecked();
}

}  // namespace

TextEncoding EncodingOfItem(int item) {
  static constexpr TextEncoding kItems[] = {Auto, Gbk, Utf8, Utf16Le, Utf16Be};
  // Any index outside the table falls back to Auto, including -1 from a combo box with no current
  // item. For example, 2 gives Utf8 and 7 gives Auto.
  return item >= 0 && item < static_cast<int>(std::size(kItems)) ? kItems[item] : Auto;
}

MatchOptions ReadMatchOptions(const QWidget* window) {
  MatchOptions o;
  o.ignoreCase = Ticked(window, ctl::选择框忽略大小写);
  o.multiLine = Ticked(window, ctl::选择框多行模式);
  o.singleLine = Ticked(window, ctl::选择框单行模式);
  o.extended = Ticked(window, ctl::选择框扩展模式);
  o.replaceAll = Ticked(window, ctl::选择框替换全部);
  o.correctLineBreaks = Ticked(window, ctl::选择框矫正换行);
  return o;
}

WindowState ReadWindowState(const QWidget* window) {
  WindowState s;
  s.options = ReadMatchOptions(window);
  s.autoRun = Ticked(window, ctl::选择框自动执行);
  // The template and the two folders are stored in the tags of the labels that open them.
  s.outputTemplate = Tag(Control<QWidget>(window, ctl::标签19));
  s.extractionFolder = Tag(Control<QWidget>(window, ctl::标签批量提取));
  s.replacementFolder = Tag(Control<QWidget>(window, ctl::标签批量替换));
  if (const auto* encoding = Control<QComboBox>(window, ctl::组合框文件编码))
    s.encoding = EncodingOfItem(encoding->currentIndex());
  if (const auto* filter = Control<LineBox>(window, ctl::编辑框过滤)) s.filter = filter->text();
  if (const auto* tabs = Control<QTabWidget>(window, ctl::选择夹)) s.tab = tabs->currentIndex();
  return s;
}

void ShowProblems(const RunProblems& problems, TextBox* box) {
  // Only the syntax text and its offsets go to the box; the short note and the details are shown
  // through the caption overload.
  box->setProblem(problems.syntaxText(), problems.syntaxOffsets());
}

void ShowProblems(const RunProblems& problems, Label* caption, std::vector<const QWidget*> left,
                  const QWidget* rightButton) {
  // The note is kept per caption, so repeated calls update the same note.
  CaptionNote* note = CaptionNote::Of(caption);
  note->SetNeighbours(std::move(left), rightButton);
  note->SetProblems(problems.note(), problems.details());
}

}  // namespace zk
