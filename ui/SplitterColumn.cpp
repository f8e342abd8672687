/*
 * Turns the column's links into a page's vertical layout. The bar positions are the inputs; box
 * heights, caption rows and drag limits all follow from them. Layout places each row under its bar
 * and stretches the last box. LimitDrags and Fit keep every box at least MinimumBoxHeight tall,
 * and MinimumPageHeight gives the page height the bars need where they stand.
 */
#include "ui/SplitterColumn.h"

#include <QHeaderView>

#include <algorithm>

#include "ui/Controls.h"

namespace zk {

// A list view needs its header, one default row and its frame on both sides. Widgets that are
// neither a text box nor a list view get 24.
int MinimumBoxHeight(const QWidget* box) {
  if (const auto* text = qobject_cast<const TextBox*>(box)) return text->minimumUsableHeight();
  if (const auto* list = qobject_cast<const ListView*>(box))
    return list->horizontalHeader()->sizeHint().height() + list->verticalHeader()->defaultSectionSize() +
           2 * list->frameWidth();
  return 24;
}

int SplitterColumn::RowBelow(const Link& link) const {
  // The minus one is the pixel row where the box below overlaps its caption. For example, a bar 12
  // high and a caption 24 high give 35.
  return link.bar->height() + link.caption->height() - 1;
}

void SplitterColumn::Layout(int pageHeight) const {
  auto setTop = [](QWidget* w, int top) { w->move(w->x(), top); };
  for (const Link& l : links_) {
    // The box above ends at the bar's top, and its height is kept at zero when the bar lies above
    // the box's top.
    l.above->resize(l.above->width(), std::max(0, l.bar->y() - l.above->y()));
    const int y = l.bar->y() + l.bar->height();
    for (QWidget* b : l.buttons) setTop(b, y);
    setTop(l.caption, y);
    setTop(l.below, l.caption->y() + l.caption->height() - 1);
  }
  // For example, a page 514 high and the last box at y 349 give 514 − 349 − 10 = 155, the design
  // height.
  if (last_) last_->resize(last_->width(), std::max(0, pageHeight - last_->y() - kBottomMargin));
}

void SplitterColumn::LimitDrags(int pageHeight) const {
  for (size_t i = 0; i < links_.size(); ++i) {
    const Link& l = links_[i];
    // A bar may rise only as far as leaves the box above its minimum height. It may sink only as
    // far as leaves the next box, or the last box, its minimum under the row below the bar.
    const int minimum = l.above->y() + MinimumBoxHeight(l.above);
    const int maximum = i + 1 < links_.size()
                            ? links_[i + 1].bar->y() - RowBelow(l) - MinimumBoxHeight(links_[i + 1].above)
                            : pageHeight - kBottomMargin - RowBelow(l) - MinimumBoxHeight(last_);
    l.bar->setDragLimits(minimum, maximum);
  }
}

void SplitterColumn::Fit(int pageHeight) const {
  const int n = static_cast<int>(links_.size());
  if (n == 0) return;
  std::vector<int> top(n), below(n), minimum(n + 1);
  for (int i = 0; i < n; ++i) {
    top[i] = links_[i].bar->y();
    below[i] = RowBelow(links_[i]);
    minimum[i] = MinimumBoxHeight(links_[i].above);
  }
  minimum[n] = MinimumBoxHeight(last_);
  // Down from the last bar: room for every box below; then up from the first: room above.
  int high = pageHeight - kBottomMargin - below[n - 1] - minimum[n];
  for (int i = n - 1; i >= 0; --i) {
    top[i] = std::min(top[i], high);
    if (i > 0) high = top[i] - below[i - 1] - minimum[i];
  }
  // This pass runs after the downward one and overrides it. That is why the first box keeps its
  // room when the page is too small for all of them.
  int low = links_[0].above->y() + minimum[0];
  for (int i = 0; i < n; ++i) {
    top[i] = std::max(top[i], low);
    if (i + 1 < n) low = top[i] + below[i] + minimum[i + 1];
  }
  for (int i = 0; i < n; ++i) links_[i].bar->move(links_[i].bar->x(), top[i]);
}

int SplitterColumn::MinimumPageHeight() const {
  if (links_.empty()) return 0;
  const Link& l = links_.back();
  // This is the last bar's top plus its row, the last box's minimum and the margin.
  return l.bar->y() + RowBelow(l) + MinimumBoxHeight(last_) + kBottomMargin;
}

}  // namespace zk
