// The header's right-hand controls and the option row below the design width: they
// move, shrink and pack so that a window tiled on half a screen still reaches every
// control. At the design width and above, every control keeps its design place.
#pragma once

#include <vector>

class QWidget;

namespace zk {

inline constexpr int kDesignClientWidth = 1013;

// The header's controls that move below the design width.
struct HeaderRight {
  QWidget* boxes[2] = {};     // "组合框文件编码", "编辑框过滤"
  QWidget* captions[2] = {};  // "标签28", "标签30"
  QWidget* links[2] = {};     // "超级链接框2", "超级链接框3"
  QWidget* logo = nullptr;    // "图片Zelk软件", which must stay short of the links
};

// The option row "框4": its library box and its check boxes in the row's order.
struct OptionRow {
  QWidget* row = nullptr;
  QWidget* library = nullptr;
  std::vector<QWidget*> boxes;
};

// Places the header's tutorial links, batch encoding and filter controls for a window
// `width` wide.
void LayoutHeader(const HeaderRight& header, int width);
// Places the option row and its controls for a window `width` wide; `tabsRight` is
// where the tab control's tabs end, which the row must leave free.
void LayoutOptionRow(const OptionRow& row, int width, int tabsRight);
// The narrowest window in which both still fit.
int NarrowestWindowWidth(const HeaderRight& header, const OptionRow& row, int tabsRight);

}  // namespace zk
