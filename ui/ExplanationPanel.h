// The explanation tree beside the pages: what the expression box last focused or edited
// says, part by part. One panel serves both tabs; the "解释.." labels over the expression
// boxes show and hide it. Its model follows the boxes whether it is shown or not.
#pragma once

#include <QFrame>
#include <QPointer>

#include <memory>
#include <vector>

#include "core/Explanation.h"

class QTimer;
class QTreeView;

namespace zk {

class ExplanationModel;
class TextBox;

class ExplanationPanel : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kDefaultWidth = 340;
  static constexpr int kMinimumWidth = 160;

  explicit ExplanationPanel(QWidget* window);
  ~ExplanationPanel() override;
  // Connects the expression boxes, their "解释.." labels and the option row.
  void Bind();

  // What the user chose; the panel shows while a page with expression boxes is current.
  bool wanted() const { return wanted_; }
  void setWanted(bool wanted);
  int panelWidth() const { return width_; }
  void setPanelWidth(int width);
  // Run when the current page changes: whether it has expression boxes.
  void setPageShowsExpressions(bool shows);
  // The width the pages give up for the panel: 0 while it is hidden.
  int reservedWidth() const { return isHidden() ? 0 : width_; }

  QTreeView* tree() const { return tree_; }
  const Explanation& explanation() const { return explanation_; }
  TextBox* source() const { return source_; }
  // Reads the box the tree follows anew at once (edits are read once the window gets to them).
  void Refresh();

 signals:
  // Shown, hidden or resized: the window lays its pages out again.
  void shapeChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Follow(TextBox* box);
  void Schedule();
  void SelectNodeInBox();
  void SelectNodeAtCaret();
  void UpdateVisibility();

  QWidget* window_;
  QTreeView* tree_ = nullptr;
  ExplanationModel* model_ = nullptr;
  QWidget* handle_ = nullptr;
  QTimer* pending_ = nullptr;
  QPointer<TextBox> source_;
  std::vector<TextBox*> expressionBoxes_;  // the extraction's, the replacement's
  TextBox* replacementBox_ = nullptr;
  Explanation explanation_;
  std::vector<int> positions_;  // of each character of the followed box, in its document
  bool wanted_ = false;
  bool pageShowsExpressions_ = true;
  int width_ = kDefaultWidth;
  bool syncing_ = false;  // a selection made by the other side
};

// The character at a document position of a box (see DisplayPositions).
std::uint32_t CharacterAtPosition(const std::vector<int>& positions, int position);

}  // namespace zk
