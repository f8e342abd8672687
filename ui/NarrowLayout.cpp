#include "ui/NarrowLayout.h"

#include <QWidget>

#include <algorithm>
#include <iterator>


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

// The check boxes' design places, in the row's order.
struct DesignBox {
  int left, width;
};
constexpr DesignBox kBoxes[] = {{182, 88}, {271, 55}, {328, 55}, {386, 55}, {447, 88}, {536, 86}, {651, 85}};

// A caption label as wide as its text, with a little air.
int TextWidth(const QWidget* label) { return label->fontMetrics().horizontalAdvance(label->property("text").toString()) + 6; }

int CaptionWidth(const HeaderRight& h) { return std::max(TextWidth(h.captions[0]), TextWidth(h.captions[1])); }

// What the check boxes take packed, each with its gap.
int PackedBoxesWidth(const OptionRow& r) {
  int width = 0;
  for (const QWidget* box : r.boxes) width += box->sizeHint().width() + kBoxGap;
  return width;
}

}  // namespace

void LayoutHeader(const HeaderRight& h, int width) {
  QWidget* const* boxes = h.boxes;
  QWidget* const* captions = h.captions;
  QWidget* const* links = h.links;
  if (width >= kDesignClientWidth) {
    for (int i = 0; i < 2; ++i) {
      boxes[i]->move(910, boxes[i]->y());
      captions[i]->setGeometry(782, captions[i]->y(), 130, captions[i]->height());
      links[i]->move(kLinkLeft, links[i]->y());
    }
    return;
  }
  const int boxLeft = width - kRightMargin - 88;
  const int captionWidth = std::min(130, CaptionWidth(h));
  const int linkLeft = std::min(kLinkLeft, boxLeft - captionWidth - kGap - kLinkWidth);
  for (int i = 0; i < 2; ++i) {
    boxes[i]->move(boxLeft, boxes[i]->y());
    captions[i]->setGeometry(boxLeft - captionWidth, captions[i]->y(), captionWidth, captions[i]->height());
    links[i]->move(linkLeft, links[i]->y());
  }
  // The logo swings short of the links; brought back in at once, not a pixel a tick.
  QWidget* logo = h.logo;
  if (logo->x() + logo->width() > linkLeft - 20) logo->move(std::max(0, linkLeft - 20 - logo->width()), logo->y());
}

void LayoutOptionRow(const OptionRow& r, int width, int tabsRight) {
  QWidget* row = r.row;
  QWidget* library = r.library;
  if (width >= kDesignClientWidth) {
    row->setGeometry(kRowLeft, row->y(), 766, row->height());
    library->setGeometry(kLibraryLeft, library->y(), kLibraryWidth, library->height());
    for (std::size_t i = 0; i < r.boxes.size() && i < std::size(kBoxes); ++i)
      r.boxes[i]->setGeometry(kBoxes[i].left, r.boxes[i]->y(), kBoxes[i].width, r.boxes[i]->height());
    return;
  }
  const int boxes = PackedBoxesWidth(r);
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
  for (QWidget* box : r.boxes) {
    const int w = box->sizeHint().width();
    box->setGeometry(x, box->y(), w, box->height());
    x += w + kBoxGap;
  }
}

int NarrowestWindowWidth(const HeaderRight& h, const OptionRow& r, int tabsRight) {
  // The logo swings between the home picture and the links with 20 pixels to spare on each side.
  const int header = 16 + 64 + 20 + 195 + 20 + kLinkWidth + kGap + CaptionWidth(h) + 88 + kRightMargin;
  // The option row packed, with the narrowest library box.
  const int row = tabsRight + kBoxGap + kLibraryLeft + kNarrowestLibrary + 2 * kBoxGap + PackedBoxesWidth(r);
  return std::min(kDesignClientWidth, std::max(header, row));
}

}  // namespace zk
