// The header's right-hand controls and the option row below the design width: they
// move, shrink and pack so that a window tiled on half a screen still reaches every
// control. At the design width and above, every control keeps its design place.
#pragma once

class QWidget;

namespace zk {

inline constexpr int kDesignClientWidth = 1013;

// Places the header's tutorial links, batch encoding and filter controls for a window
// `width` wide.
void LayoutHeader(QWidget* window, int width);
// Places the option row "框4" and its controls for a window `width` wide; `tabsRight` is
// where the tab control's tabs end, which the row must leave free.
void LayoutOptionRow(QWidget* window, int width, int tabsRight);
// The narrowest window in which both still fit.
int NarrowestWindowWidth(const QWidget* window, int tabsRight);

}  // namespace zk
