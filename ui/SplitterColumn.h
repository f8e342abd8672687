// The shape of a page: boxes one under the other, each pair parted by a splitter bar
// with a caption row under it, and a last box that fills the page. Layout, drag limits,
// fitting and the smallest page all read this one description.
#pragma once

#include <vector>

class QWidget;

namespace zk {

class SplitterBar;

class SplitterColumn {
 public:
  struct Link {
    SplitterBar* bar;
    QWidget* above;                // the box the bar closes
    std::vector<QWidget*> buttons; // the labels on the row under the bar
    QWidget* caption;              // the caption of the box below
    QWidget* below;                // that box; it overlaps the caption's last pixel row
  };

  void Add(Link link) { links_.push_back(std::move(link)); }
  // The last box ends `bottomMargin` above the bottom of the page.
  void SetLast(QWidget* last) { last_ = last; }
  const std::vector<Link>& links() const { return links_; }

  // Heights of the boxes and tops of the rows after the bars, which are the free inputs.
  void Layout(int pageHeight) const;
  // No drag may leave a box less than one text row.
  void LimitDrags(int pageHeight) const;
  // Moves the bars where every box keeps a row in a page this high; the first box wins
  // when the page is too small for all.
  void Fit(int pageHeight) const;
  // The page height the bars where they are need (none without bars).
  int MinimumPageHeight() const;

  static constexpr int kBottomMargin = 10;

 private:
  int RowBelow(const Link& link) const;  // from a bar's top to the next box
  std::vector<Link> links_;
  QWidget* last_ = nullptr;
};

// The height at which a box still shows one row of its content.
int MinimumBoxHeight(const QWidget* box);

}  // namespace zk
