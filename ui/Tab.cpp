/*
 * Holds what all tabs share: the page layout, auto-running after edits, the clear, paste and copy
 * labels, and the helpers that place labels and text boxes. Subclasses fill frame_, column_ and
 * fullWidth_ in Build, and Layout reads them, so Build has to come before the first Layout.
 * Auto-runs are gathered through runQueued_ and a queued call, and the busy cursor is held while a
 * run waits.
 */
#include "ui/Tab.h"

#include <QCheckBox>
#include <QFrame>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

Tab::Tab(QWidget* window) : QObject(window), window_(window) {}

// Releases the busy cursor in case a queued run is still pending. The cursor is keyed by the
// flag's address.
Tab::~Tab() { HoldBusyCursor(&runQueued_, false); }

bool Tab::Ticked(const char* name) const {
  const QCheckBox* box = Control<QCheckBox>(window_, name);
  return box && box->isChecked();
}

void Tab::Layout(QSize page) {
  // frame_ is set by the subclass's Build.
  frame_->setGeometry(0, 0, page.width(), page.height());
  column_.Layout(page.height());
  const int width = page.width() - 2 * kPageMargin;
  // For example, a page 800 wide makes every full-width control 784 wide.
  for (QWidget* w : fullWidth_) w->resize(std::max(0, width), w->height());
}

void Tab::RunAfterEdits(TextBox* box, std::function<void()> run) {
  // Queued: a run lays marks and problem marks, which own cursors of the very document
  // that is still inside its change here.
  connect(box, &QPlainTextEdit::textChanged, this, [this, run] {
    // Texts set while the window is made (restored ones) start no run.
    if (!Runs().MainWindowReady || !Ticked(ctl::选择框自动执行) || runQueued_) return;
    runQueued_ = true;
    HoldBusyCursor(&runQueued_, true);
    QMetaObject::invokeMethod(
        this,
        [this, run] {
          // The flag is cleared before the run, so an edit from here on queues a fresh run. The
          // box is checked again because it may have been unticked while the run waited.
          runQueued_ = false;
          if (Ticked(ctl::选择框自动执行)) run();
          HoldBusyCursor(&runQueued_, false);
        },
        Qt::QueuedConnection);
  });
}

void Tab::BindEditButtons(TextBox* box, Label* clear, Label* paste, Label* copy) {
  if (clear) connect(clear, &Label::leftPressed, this, [box] { box->replaceText({}); });
  if (paste) connect(paste, &Label::leftPressed, this, [box] { box->replaceText(PastedText()); });
  if (copy)
    connect(copy, &Label::leftPressed, this, [box, copy] {
      SetClipboardText(box->text());
      ShowCopiedFeedback(copy);
    });
}

void ShowCopiedFeedback(Label* label) {
  static const QString kTimerName = QU("已复制计时");
  // There is one timer per label, found by its name, so a second copy within the second restarts
  // the same timer.
  QTimer* timer = label->findChild<QTimer*>(kTimerName, Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(label);
    timer->setObjectName(kTimerName);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse one may end the second early
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, label, [label] { label->setCaption(PT("复制")); });
  }
  label->setCaption(PT("已复制"));
  timer->start();
}

Label* AddLabel(QWidget* parent, const char* name, QRect r, const char* caption, bool button) {
  Label* l = Place<Label>(parent, name, r.x(), r.y(), r.width(), r.height());
  l->setText(QU(caption));
  l->setAlignment(Qt::AlignCenter);
  // Button labels are raised panels with a hand cursor; plain captions get a styled panel.
  if (button) {
    l->setCursor(Qt::PointingHandCursor);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
  } else {
    l->setFrameShape(QFrame::StyledPanel);
  }
  return l;
}

TextBox* AddTextBox(QWidget* parent, const char* name, QRect r) {
  TextBox* t = Place<TextBox>(parent, name, r.x(), r.y(), r.width(), r.height());
  t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return t;
}

TextBox* AddExpressionBox(QWidget* parent, const char* name, QRect r) {
  TextBox* t = AddTextBox(parent, name, r);
  QTextOption option = t->document()->defaultTextOption();
  option.setFlags(option.flags() | QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators);
  t->document()->setDefaultTextOption(option);
  return t;
}

void AddEditButtons(QWidget* box, int top, const char* clear, const char* paste, const char* copy) {
  // The three labels are 64 wide at x 8, 71 and 134, so neighbours overlap by one pixel.
  AddLabel(box, clear, {8, top, 64, 24}, "清空", true);
  AddLabel(box, paste, {71, top, 64, 24}, "粘贴", true);
  AddLabel(box, copy, {134, top, 64, 24}, "复制", true);
}

}  // namespace zk
