#include "ui/NarrowLayout.h"

#include <QWidget>

#include <algorithm>
#include <iterator>

#include "ui/ControlNames.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

constexpr int kRightMargin = kDesignClientWidth - (910 + 88);  // of the filter box at the design width
constexpr int kGap = 8;
constexpr int kLinkLeft = 518;
constexpr int kLinkWidth = 240;
constexpr int kRowLeft = 266;
constexpr int kLibraryLeft = 8;
constexpr int kLibraryWidth = 158;
constexpr int kNarrowestLibrary = 100;
constexpr int kBoxGap = 4;

struct DesignBox {
  const char* name;
  int left, width;
};
constexpr DesignBox kBoxes[] = {{ctl::选择框忽略大小写, 182, 88}, {ctl::选择框多行模式, 271, 55},
                                {ctl::选择框单行模式, 328, 55},   {ctl::选择框扩展模式, 386, 55},
                                {ctl::选择框替换全部, 447, 88},   {ctl::选择框矫正换行, 536, 86},
                                {ctl::选择框自动执行, 651, 85}};

// A caption label as wide as its text, with a little air.
int TextWidth(const QWidget* label) { return label->fontMetrics().horizontalAdvance(label->property("text").toString()) + 6; }

int CaptionWidth(const QWidget* window) {
  return std::max(TextWidth(Control<QWidget>(window, ctl::标签28)), TextWidth(Control<QWidget>(window, ctl::标签30)));
}

// The option row's packed width with the narrowest library box.
int PackedRowWidth(const QWidget* window) {
  int width = kLibraryLeft + kNarrowestLibrary + 2 * kBoxGap;
  for (const DesignBox& b : kBoxes) width += Control<QWidget>(window, b.name)->sizeHint().width() + kBoxGap;
  return width;
}

}  // namespace

void LayoutHeader(QWidget* window, int width) {
  QWidget* boxes[] = {Control<QWidget>(window, ctl::组合框文件编码), Control<QWidget>(window, ctl::编辑框过滤)};
  QWidget* captions[] = {Control<QWidget>(window, ctl::标签28), Control<QWidget>(window, ctl::标签30)};
  QWidget* links[] = {Control<QWidget>(window, ctl::超级链接框2), Control<QWidget>(window, ctl::超级链接框3)};
  if (width >= kDesignClientWidth) {
    for (int i = 0; i < 2; ++i) {
      boxes[i]->move(910, boxes[i]->y());
      captions[i]->setGeometry(782, captions[i]->y(), 130, captions[i]->height());
      links[i]->move(kLinkLeft, links[i]->y());
    }
    return;
  }
  const int boxLeft = width - kRightMargin - 88;
  const int captionWidth = std::min(130, CaptionWidth(window));
  const int linkLeft = std::min(kLinkLeft, boxLeft - captionWidth - kGap - kLinkWidth);
  for (int i = 0; i < 2; ++i) {
    boxes[i]->move(boxLeft, boxes[i]->y());
    captions[i]->setGeometry(boxLeft - captionWidth, captions[i]->y(), captionWidth, captions[i]->height());
    links[i]->move(linkLeft, links[i]->y());
  }
  // The logo swings short of the links; brought back in at once, not a pixel a tick.
  QWidget* logo = Control<QWidget>(window, ctl::图片Zelk软件);
  if (logo->x() + logo->width() > linkLeft - 20) logo->move(std::max(0, linkLeft - 20 - logo->width()), logo->y());
}

void LayoutOptionRow(QWidget* window, int width, int tabsRight) {
  QWidget* row = Control<QWidget>(window, ctl::框4);
  QWidget* library = Control<QWidget>(row, ctl::组合框经典正则);
  if (width >= kDesignClientWidth) {
    row->setGeometry(kRowLeft, row->y(), 766, row->height());
    library->setGeometry(kLibraryLeft, library->y(), kLibraryWidth, library->height());
    for (const DesignBox& b : kBoxes) {
      QWidget* box = Control<QWidget>(row, b.name);
      box->setGeometry(b.left, box->y(), b.width, box->height());
    }
    return;
  }
  int boxes = 0;
  for (const DesignBox& b : kBoxes) boxes += Control<QWidget>(row, b.name)->sizeHint().width() + kBoxGap;
  // The library box gives up width first, then the row moves over the free part of the tab row.
  int left = kRowLeft;
  int libraryWidth = width - left - kLibraryLeft - 2 * kBoxGap - boxes;
  if (libraryWidth < kNarrowestLibrary) {
    left = std::max(tabsRight + kBoxGap, left - (kNarrowestLibrary - libraryWidth));
    libraryWidth = std::max(kNarrowestLibrary, width - left - kLibraryLeft - 2 * kBoxGap - boxes);
  }
  libraryWidth = std::min(libraryWidth, kLibraryWidth);
  row->setGeometry(left, row->y(), width - left, row->height());
  library->setGeometry(kLibraryLeft, library->y(), libraryWidth, library->height());
  int x = kLibraryLeft + libraryWidth + 2 * kBoxGap;
  for (const DesignBox& b : kBoxes) {
    QWidget* box = Control<QWidget>(row, b.name);
    const int w = box->sizeHint().width();
    box->setGeometry(x, box->y(), w, box->height());
    x += w + kBoxGap;
  }
}

int NarrowestWindowWidth(const QWidget* window, int tabsRight) {
  // The logo swings between the home picture and the links with 20 pixels to spare on each side.
  const int header = 16 + 64 + 20 + 195 + 20 + kLinkWidth + kGap + CaptionWidth(window) + 88 + kRightMargin;
  const int row = tabsRight + kBoxGap + PackedRowWidth(window);
  return std::min(kDesignClientWidth, std::max(header, row));
}

}  // namespace zk
