/*
 * Shows a replacement run's intermediate steps in a combo box made on first use on page 框2, beside
 * the result caption. Picking a step shows that step's text read-only in a TextBox laid over the
 * result box. StepPlacement is found as the list's named child and holds the steps. It re-places
 * both widgets whenever the caption, copy label or result box moves or resizes. Entry 0 stands for
 * the final result and entry i for step i.
 */
#include "ui/ReplacementSteps.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

#include <memory>

#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// Keeps the step list beside the result caption's buttons and the step text over the result box.
class StepPlacement : public QObject {
 public:
  StepPlacement(QWidget* window, QComboBox* list, TextBox* text)
      : QObject(list), window_(window), list_(list), text_(text) {
    setObjectName(QU(kName));
    for (const char* name : {ctl::标签7, ctl::标签18, ctl::编辑框替换结果})
      Control<QWidget>(window, name)->installEventFilter(this);
    Place();
  }
  static constexpr char kName[] = "步骤位置";
  std::vector<ReplacementStep> steps;

  void Place() {
    const QWidget* caption = Control<QWidget>(window_, ctl::标签7);
    const QWidget* copy = Control<QWidget>(window_, ctl::标签18);
    const QWidget* result = Control<QWidget>(window_, ctl::编辑框替换结果);
    // From the copy label to just before the caption's centred text.
    const int left = copy->x() + copy->width() + 6;
    const int textWidth = caption->fontMetrics().horizontalAdvance(QU("替换结果"));
    const int textLeft = caption->x() + (caption->width() - textWidth) / 2;
    // The width stays within 90..260. With the copy label ending at 200, left is 206. With caption
    // x 300, width 200 and text width 64, textLeft is 368, giving 368 − 8 − 206 = 154.
    list_->setGeometry(left, caption->y(), std::clamp(textLeft - 8 - left, 90, 260), caption->height());
    list_->raise();
    text_->setGeometry(result->geometry());
    // A hidden step text stays below the result box and is raised only while shown.
    if (text_->isVisible()) text_->raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  QComboBox* list_;
  TextBox* text_;
};

StepPlacement* PlacementOf(QWidget* window, bool make) {
  auto* list = window->findChild<QComboBox*>(QU(kStepListName));
  // The cast relies on the list's only child named kName being the StepPlacement built below.
  if (list)
    return static_cast<StepPlacement*>(
        list->findChild<QObject*>(QU(StepPlacement::kName), Qt::FindDirectChildrenOnly));
  // With make false, a window whose list was never built gets null and the caller does nothing.
  if (!make) return nullptr;
  QWidget* page = Control<QWidget>(window, ctl::框2);
  list = new QComboBox(page);
  list->setObjectName(QU(kStepListName));
  // The popup is at least 420 wide, so long step lines stay readable though the closed list is
  // narrow.
  list->view()->setMinimumWidth(420);
  auto* text = new TextBox(page);
  text->setObjectName(QU(kStepTextName));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPalette p = text->palette();
  p.setColor(QPalette::Base, QColor(0xFF, 0xF8, 0xE6));  // an earlier state, not the result
  text->setPalette(p);
  text->hide();
  auto* placement = new StepPlacement(window, list, text);
  // The window is the context, so the connection ends with it.
  QObject::connect(list, &QComboBox::activated, window, [window](int index) { ChooseReplacementStep(window, index); });
  list->show();
  return placement;
}

// One line of the list: short enough for the list, whole in its tooltip.
std::string Shorten(const std::string& text, size_t bytes) {
  std::string flat = text;
  for (char& c : flat)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  if (flat.size() <= bytes) return flat;
  // The limit counts UTF-8 bytes, but the cut keeps bytes/2 UTF-16 units: a limit of 60 keeps 30
  // units and an ellipsis.
  return FromQString(ToQString(flat).left(static_cast<int>(bytes / 2))) + "…";
}

}  // namespace

void ShowReplacementSteps(QWidget* window, std::vector<ReplacementStep> steps) {
  // A list is created only when there are steps; an empty run with no list yet leaves nothing to
  // update.
  StepPlacement* placement = PlacementOf(window, !steps.empty());
  if (!placement) return;
  auto* list = static_cast<QComboBox*>(placement->parent());
  auto* text = window->findChild<TextBox*>(QU(kStepTextName));
  list->clear();
  list->addItem(QU("最终结果（共 %1 步）").arg(steps.size()));
  QString tip = QU("替换的每一步（选一步可查看该步之后的文本，只读）：");
  for (size_t i = 0; i < steps.size(); ++i) {
    const ReplacementStep& s = steps[i];
    const QString line = QU("第 %1 步：%2 → %3（替换 %4 处）")
                             .arg(i + 1)
                             .arg(ToQString(Shorten(s.expression, 60)))
                             .arg(ToQString(Shorten(s.replacement, 40)))
                             .arg(s.replaced);
    list->addItem(line);
    tip += QChar('\n') + line;
  }
  list->setToolTip(tip);
  list->setVisible(!steps.empty());
  // Kept for ChooseReplacementStep, where entry i maps to steps[i − 1].
  placement->steps = std::move(steps);
  text->setText({});
  // A step text shown earlier belongs to the previous run, so it is cleared.
  text->hide();
}

void ChooseReplacementStep(QWidget* window, int step) {
  StepPlacement* placement = PlacementOf(window, false);
  if (!placement) return;
  auto* list = static_cast<QComboBox*>(placement->parent());
  auto* text = window->findChild<TextBox*>(QU(kStepTextName));
  // Entry 0, the final result, and any index outside 1..n both return to the result box.
  if (step < 1 || step > static_cast<int>(placement->steps.size())) {
    list->setCurrentIndex(0);
    text->setText({});
    text->hide();
    return;
  }
  list->setCurrentIndex(step);
  const ReplacementStep& s = placement->steps[step - 1];
  // A step whose text was not kept, or has none, shows a notice instead.
  text->setText(s.kept && s.after ? *s.after : PT("【文本太大，这一步之后的文本没有保留。】"));
  // Placed before showing, so the text covers the result box's current geometry.
  placement->Place();
  text->show();
  text->raise();
}

}  // namespace zk
