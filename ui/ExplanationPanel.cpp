/*
 * Shows a tree of an Explanation's nodes beside the window's pages and keeps it in step with one
 * expression box at a time. Edits, focus changes and option toggles only restart a zero-interval
 * timer, so Refresh runs once per pass of the event loop. Refresh rebuilds explanation_ and
 * positions_, resets ExplanationModel and selects the node under the caret. Choosing a row selects
 * that node's characters in the box, and moving the caret selects the deepest node there; syncing_
 * is set while code changes either side, so the two handlers do not set each other off.
 * WidthHandle on the left edge changes width_ and asks the window to lay out again through
 * shapeChanged.
 */
#include "ui/ExplanationPanel.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "core/ExplanationText.h"
#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/RunReport.h"
#include "ui/Tab.h"
#include "ui/Toolkit.h"

namespace zk {

// The nodes of an Explanation as rows: each node's part of the expression and its words.
class ExplanationModel : public QAbstractItemModel {
 public:
  explicit ExplanationModel(QObject* parent) : QAbstractItemModel(parent) {}

  // A node's row is its place in its parent's child list, or in top for a top-level node. rowOf_
  // is filled from every list at once so IndexOf needs no search, and a node found in no list
  // keeps row 0. The pointer is kept, so the Explanation must stay alive while the model uses it.
  void Set(const Explanation* x) {
    beginResetModel();
    x_ = x;
    rowOf_.assign(x->nodes.size(), 0);
    for (const std::vector<int>* list : Lists())
      for (std::size_t r = 0; r < list->size(); ++r) rowOf_[(*list)[r]] = static_cast<int>(r);
    endResetModel();
  }
  QModelIndex IndexOf(int node) const {
    // A negative node, such as the parent of a top-level node, gives the invalid index that stands
    // for the root.
    return node < 0 || !x_ ? QModelIndex() : createIndex(rowOf_[node], 0, static_cast<quintptr>(node));
  }
  // The internal id carries the node's index into x_->nodes, so both columns of a row carry the
  // same node.
  static int NodeOf(const QModelIndex& index) { return index.isValid() ? static_cast<int>(index.internalId()) : -1; }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    const std::vector<int>* list = ChildrenOf(parent);
    if (!list || row < 0 || row >= static_cast<int>(list->size()) || column < 0 || column > 1) return {};
    return createIndex(row, column, static_cast<quintptr>((*list)[row]));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || !x_) return {};
    return IndexOf(x_->nodes[NodeOf(child)].parent);
  }
  int rowCount(const QModelIndex& parent) const override {
    // Only column 0 has children, so a column-1 index never expands.
    if (parent.column() > 0) return 0;
    const std::vector<int>* list = ChildrenOf(parent);
    return list ? static_cast<int>(list->size()) : 0;
  }
  int columnCount(const QModelIndex&) const override { return 2; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QU(section == 0 ? "部分" : "含义");
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !x_) return {};
    const ExplanationNode& n = x_->nodes[NodeOf(index)];
    switch (role) {
      // Column 0 shows at most 40 characters of the node's part and column 1 its words; the tool
      // tip allows 400 characters.
      case Qt::DisplayRole: return index.column() == 0 ? PartText(n, 40) : QString::fromUtf8(n.text);
      case Qt::ToolTipRole: return PartText(n, 400) + QU("\n") + QString::fromUtf8(n.text);
      case Qt::ForegroundRole:
        if (n.what == ExplanationNode::kError) return QColor(0xC0, 0, 0);
        if (n.what == ExplanationNode::kIgnored || n.what == ExplanationNode::kSeparator) return QColor(Qt::gray);
        return {};
      case Qt::FontRole:
        if (n.what == ExplanationNode::kError || n.what == ExplanationNode::kExpression) {
          QFont bold;
          bold.setBold(true);
          return bold;
        }
        return {};
      default: return {};
    }
  }

 private:
  QString PartText(const ExplanationNode& n, std::size_t most) const {
    const std::u32string_view all(x_->characters);
    // The begin is clamped to the text's end, and substr also clamps the length, so a node
    // reaching past the end shows what is there. Example: begin 5, end 60 and most 40 show
    // characters 5 to 44, then "…".
    const std::u32string_view part = all.substr(std::min<std::size_t>(n.begin, all.size()), n.end - n.begin);
    std::string shown = explain::Shown(part.substr(0, most));
    if (part.size() > most) shown += "…";
    if (n.what == ExplanationNode::kError) shown = "错误 " + shown;
    return QString::fromUtf8(shown);
  }
  const std::vector<int>* ChildrenOf(const QModelIndex& parent) const {
    if (!x_) return nullptr;
    // The invalid root index stands for the top-level list.
    return parent.isValid() ? &x_->nodes[NodeOf(parent)].children : &x_->top;
  }
  std::vector<const std::vector<int>*> Lists() const {
    std::vector<const std::vector<int>*> lists{&x_->top};
    for (const ExplanationNode& n : x_->nodes) lists.push_back(&n.children);
    return lists;
  }

  const Explanation* x_ = nullptr;
  // Row of each node under its parent, indexed by node.
  std::vector<int> rowOf_;
};

namespace {

// The panel's left edge, dragged to make the panel wider or narrower.
class WidthHandle : public QWidget {
 public:
  WidthHandle(QWidget* parent, std::function<void(int)> drag) : QWidget(parent), drag_(std::move(drag)) {
    setCursor(Qt::SplitHCursor);
  }

 protected:
  // The press records the global x, so a move is measured on the screen, not in the handle that
  // moves with the panel.
  void mousePressEvent(QMouseEvent* event) override { grab_ = event->globalPosition().toPoint().x(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (grab_ == kNone) return;
    const int x = event->globalPosition().toPoint().x();
    // The handle is the left edge, so moving left gives a positive step and a wider panel: pressed
    // at x 500 and moved to 490, drag_ gets 10.
    drag_(grab_ - x);
    grab_ = x;
  }
  void mouseReleaseEvent(QMouseEvent*) override { grab_ = kNone; }

 private:
  // Lies far outside any screen coordinate and marks that no press is under way, so a move without
  // a press does nothing.
  static constexpr int kNone = -1000000;
  int grab_ = kNone;
  std::function<void(int)> drag_;
};

}  // namespace

std::uint32_t CharacterAtPosition(const std::vector<int>& positions, int position) {
  if (positions.empty()) return 0;
  // The first character at or after the position; a CR LF pair shares one position.
  const auto it = std::lower_bound(positions.begin(), positions.end(), position);
  std::size_t at = static_cast<std::size_t>(it - positions.begin());
  // Positions are sorted, so lower_bound finds the first character at or after the position, and
  // past the last one the last character is given. Example: with positions {0, 1, 1, 3}, position
  // 2 gives character 3, and so does position 9.
  return static_cast<std::uint32_t>(std::min(at, positions.size() - 1));
}

ExplanationPanel::ExplanationPanel(QWidget* window) : QFrame(window), window_(window) {
  setObjectName(QU(ctl::框解释));
  setProperty("tag", QString());
  setFrameShape(QFrame::NoFrame);
  AddLabel(this, ctl::标签解释标题, {8, 8, kDefaultWidth - 16, 24}, "表达式解释", false);
  tree_ = Place<QTreeView>(this, ctl::解释树, 8, 31, kDefaultWidth - 16, 400);
  model_ = new ExplanationModel(tree_);
  // The model points at explanation_ from the start; it stays empty until the first Refresh.
  model_->Set(&explanation_);
  tree_->setModel(model_);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->header()->resizeSection(0, 110);
  // Each drag step widens the panel by the step, clamped by setPanelWidth, and then the window
  // lays out again.
  handle_ = new WidthHandle(this, [this](int by) {
    setPanelWidth(width_ + by);
    emit shapeChanged();
  });
  handle_->setObjectName(QU(ctl::分隔条_解释));
  handle_->setProperty("tag", QString());
  pending_ = new QTimer(this);
  pending_->setSingleShot(true);
  // A zero interval fires once control returns to the event loop, so several edits or toggles in
  // one pass give a single Refresh.
  pending_->setInterval(0);
  connect(pending_, &QTimer::timeout, this, &ExplanationPanel::Refresh);
  // Row changes made by Refresh or SelectNodeAtCaret happen with syncing_ set and do not move the
  // box's selection.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!syncing_) SelectNodeInBox();
  });
  // Hidden on the first start: every page keeps its design places.
  hide();
}

ExplanationPanel::~ExplanationPanel() = default;

void ExplanationPanel::Bind() {
  for (const char* name : {ctl::编辑框提取表达式, ctl::编辑框匹配表达式})
    if (TextBox* box = Control<TextBox>(window_, name)) expressionBoxes_.push_back(box);
  replacementBox_ = Control<TextBox>(window_, ctl::编辑框替换表达式);
  std::vector<TextBox*> followed = expressionBoxes_;
  if (replacementBox_) followed.push_back(replacementBox_);
  for (TextBox* box : followed) {
    // Both focus and edits switch the followed box; the refresh itself waits for the timer.
    connect(box, &TextBox::gotFocus, this, [this, box] { Follow(box); });
    connect(box, &QPlainTextEdit::textChanged, this, [this, box] { Follow(box); });
    connect(box, &QPlainTextEdit::cursorPositionChanged, this, [this, box] {
      // Caret moves in other boxes are ignored. While a refresh is pending, positions_ still
      // belongs to the old text, and that refresh selects the node itself once it runs.
      if (box == source_ && !syncing_ && !pending_->isActive()) SelectNodeAtCaret();
    });
  }
  for (const char* name : {ctl::选择框忽略大小写, ctl::选择框多行模式, ctl::选择框单行模式, ctl::选择框扩展模式})
    if (auto* option = Control<QCheckBox>(window_, name)) connect(option, &QCheckBox::toggled, this, &ExplanationPanel::Schedule);
  for (const char* name : {ctl::标签解释提取, ctl::标签解释替换})
    if (Label* label = Control<Label>(window_, name))
      connect(label, &Label::leftPressed, this, [this] { setWanted(!wanted_); });
  // The first expression box is followed from the start, so the model has content before the user
  // touches any box.
  if (!expressionBoxes_.empty()) Follow(expressionBoxes_.front());
}

void ExplanationPanel::setWanted(bool wanted) {
  wanted_ = wanted;
  UpdateVisibility();
}

void ExplanationPanel::setPanelWidth(int width) {
  const int most = std::max(kMinimumWidth, window_->width() / 2);
  // The upper limit is half the window but never below the minimum: a window 1000 wide allows 160
  // to 500, and one 200 wide forces 160.
  width_ = std::clamp(width, kMinimumWidth, most);
}

void ExplanationPanel::setPageShowsExpressions(bool shows) {
  pageShowsExpressions_ = shows;
  // A page brought forward shows its own expression box's parts, unless the box followed is on it.
  if (const auto* tabs = Control<QTabWidget>(window_, ctl::选择夹)) {
    const QWidget* page = tabs->currentWidget();
    // When source_ is on the page, nothing changes. Otherwise each expression box on the page is
    // followed in turn, so the last one found is the one kept, with a single Refresh.
    if (page && !(source_ && page->isAncestorOf(source_)))
      for (TextBox* box : expressionBoxes_)
        if (page->isAncestorOf(box)) Follow(box);
  }
  UpdateVisibility();
}

void ExplanationPanel::UpdateVisibility() {
  const bool show = wanted_ && pageShowsExpressions_;
  // Nothing is done when the visibility already matches, so shapeChanged is emitted only on a real
  // change.
  if (show == !isHidden()) return;
  setVisible(show);
  // Refresh skips expandAll while the panel is hidden, so the tree is expanded here when it is
  // shown.
  if (show) tree_->expandAll();
  emit shapeChanged();
}

void ExplanationPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int w = width(), h = height();
  handle_->setGeometry(0, 0, 6, h);
  if (QWidget* caption = Control<QWidget>(this, ctl::标签解释标题)) caption->setGeometry(8, 8, std::max(0, w - 16), 24);
  // The tree runs from y 31 to 8 pixels above the bottom: a panel 400 high gives a tree 361 high.
  tree_->setGeometry(8, 31, std::max(0, w - 16), std::max(0, h - 39));
}

void ExplanationPanel::Follow(TextBox* box) {
  if (source_ != box) source_ = box;
  Schedule();
}

void ExplanationPanel::Schedule() { pending_->start(); }

void ExplanationPanel::Refresh() {
  // Stopping the timer lets a direct call take the place of a pending one.
  pending_->stop();
  if (!source_) return;
  const MatchOptions options = ReadMatchOptions(window_);
  // A box in preview shows only the start of its text, so it is explained as empty.
  const std::string text = source_->isPreview() ? std::string() : source_->text();
  if (source_ == replacementBox_)
    explanation_ = ExplainReplacements(text, expressionBoxes_.empty() ? std::string() : expressionBoxes_.back()->text(),
                                       options);
  else
    explanation_ = ExplainExpressions(text, options, source_ == expressionBoxes_.front());
  positions_ = DisplayPositions(explanation_.characters);
  syncing_ = true;
  // syncing_ keeps the model reset's current-row change from selecting text in the box.
  model_->Set(&explanation_);
  if (!isHidden()) tree_->expandAll();
  syncing_ = false;
  // The reset drops the tree's selection, so the node at the caret is selected again.
  SelectNodeAtCaret();
}

void ExplanationPanel::SelectNodeInBox() {
  const int node = ExplanationModel::NodeOf(tree_->currentIndex());
  if (node < 0 || !source_ || source_->isPreview() || positions_.empty()) return;
  const ExplanationNode& n = explanation_.nodes[node];
  const int last = static_cast<int>(positions_.size()) - 1;
  QTextCursor cursor(source_->document());
  // Character indices past the last are clamped to the last position. The end is also kept below
  // characterCount, which counts the final paragraph separator that no cursor position passes.
  // Example: with positions {0, 1, 2, 3}, a node from 1 to 3 selects document positions 1 to 3.
  const int end = std::min(source_->document()->characterCount() - 1, positions_[std::min<int>(n.end, last)]);
  // The anchor is kept no later than the end, so a clamped end never yields a reversed selection.
  cursor.setPosition(std::min(end, positions_[std::min<int>(n.begin, last)]));
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  // syncing_ keeps the caret move this causes from selecting a tree row in turn.
  syncing_ = true;
  source_->setTextCursor(cursor);
  syncing_ = false;
}

void ExplanationPanel::SelectNodeAtCaret() {
  if (!source_ || positions_.empty()) return;
  const int node = explanation_.DeepestAt(CharacterAtPosition(positions_, source_->textCursor().position()));
  syncing_ = true;
  // A negative node means no node covers the caret's character, so the tree loses its current row
  // and its selection.
  if (node < 0) {
    tree_->selectionModel()->clearCurrentIndex();
    tree_->clearSelection();
  } else {
    const QModelIndex index = model_->IndexOf(node);
    tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolling is skipped while the panel is hidden; showing it later expands all rows but does
    // not scroll.
    if (!isHidden()) tree_->scrollTo(index);
  }
  syncing_ = false;
}

}  // namespace zk
