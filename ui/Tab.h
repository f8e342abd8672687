// What every tab of the main window is: it builds its page, binds its controls, lays out
// its column and says what an option click runs on it. The main window asks the
// current tab instead of looking at tab indexes.
#pragma once

#include <QObject>
#include <QRect>

#include <functional>
#include <vector>

#include "ui/SplitterColumn.h"

class QFrame;
class QWidget;

namespace zk {

class Label;
class TextBox;

class Tab : public QObject {
  Q_OBJECT
 public:
  explicit Tab(QWidget* window);
  ~Tab() override;
  static constexpr int kPageMargin = 8;  // left and right of every box
  // The page's controls, at their design places in `page`.
  virtual void Build(QWidget* page) = 0;
  virtual void Bind() {}
  // Run by an option click while this tab is current and "自动执行" is ticked.
  virtual void RunOnOptionClick() {}
  // Ctrl+Return or F5, whether or not "自动执行" is ticked.
  virtual void RunNow() {}
  // Esc: the tab's own run stops and keeps what it has shown.
  virtual void StopRun() {}
  virtual bool showsOptionRow() const { return true; }
  virtual bool allowsReplaceAll() const { return true; }
  // Fills a page of this size: the frame, the column, the widths.
  virtual void Layout(QSize page);
  const SplitterColumn& column() const { return column_; }

 protected:
  // Runs `run` once the edit is over whenever the box's text changes with "自动执行"
  // ticked; busy from the edit on. A burst of edits makes one run.
  void RunAfterEdits(TextBox* box, std::function<void()> run);
  bool Ticked(const char* name) const;
  // Binds a box's "清空", "粘贴" and "复制" labels (any may be null).
  void BindEditButtons(TextBox* box, Label* clear, Label* paste, Label* copy);

  QWidget* window_;
  QFrame* frame_ = nullptr;
  SplitterColumn column_;
  // Given the page's width less the margins on each side.
  std::vector<QWidget*> fullWidth_;

 private:
  bool runQueued_ = false;
};

// "已复制" on a copy label for a second; a further copy meanwhile starts the second anew.
void ShowCopiedFeedback(Label* label);

// Building blocks of the pages.
Label* AddLabel(QWidget* parent, const char* name, QRect r, const char* caption, bool button);
TextBox* AddTextBox(QWidget* parent, const char* name, QRect r);
// An expression box: spaces, tabs and line breaks show, since each of them changes the expression.
TextBox* AddExpressionBox(QWidget* parent, const char* name, QRect r);
// The "清空", "粘贴" and "复制" labels over a box's caption; created after the caption,
// so they lie over it.
void AddEditButtons(QWidget* box, int top, const char* clear, const char* paste, const char* copy);

}  // namespace zk
