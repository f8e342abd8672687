/*
 * Checks the main window against its design: each test builds a fresh application with
 * test::Started, finds controls by object name through s.at, and compares positions, captions,
 * starting options and how the layout reacts to tab switches, splitter drags and resizing. IsKind
 * turns a Kind from a table row into a qobject_cast check, so one table can name controls of many
 * classes. Geometry tests first resize the window to the design size 1013×661 (or a chosen size),
 * because the layout stretches widths and the last box of each page.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

// Widget classes a table row can expect; kFrame accepts any widget at all.
enum Kind { kLabel, kEdit, kLine, kCheck, kCombo, kList, kSplitter, kButton, kFrame };

// A failed qobject_cast gives a null pointer, which converts to false; kFrame only asks that the
// widget exists.
bool IsKind(const QWidget* w, Kind k) {
  switch (k) {
    case kLabel: return qobject_cast<const QLabel*>(w);
    case kEdit: return qobject_cast<const QPlainTextEdit*>(w);
    case kLine: return qobject_cast<const QLineEdit*>(w);
    case kCheck: return qobject_cast<const QCheckBox*>(w);
    case kCombo: return qobject_cast<const QComboBox*>(w);
    case kList: return qobject_cast<const QAbstractItemView*>(w);
    case kSplitter: return qobject_cast<const SplitterBar*>(w);
    case kButton: return qobject_cast<const QAbstractButton*>(w);
    case kFrame: return w != nullptr;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

// Compares each control's x, y, height and caption with the design table; widths are never
// compared, since the layout stretches them.
TEST(MainWindow, EveryControlIsAtItsDesignPlaceWithItsCaption) {
  test::Started s;
  struct Row {
    const char* name;
    Kind kind;
    QRect place;
    const char* caption;  // nullptr: not checked
  } rows[] = {
      {"图片框底座", kLabel, {0, 0, 1104, 90}, nullptr},
      {"标签28", kLabel, {782, 19, 130, 24}, "批处理文件编码："},
      {"组合框文件编码", kCombo, {910, 19, 88, 24}, nullptr},
      {"标签30", kLabel, {782, 51, 130, 24}, "批处理文件过滤："},
      {"编辑框过滤", kLine, {910, 51, 88, 24}, "*.*"},
      {"超级链接框2", kLabel, {518, 19, 240, 24}, nullptr},
      {"超级链接框3", kLabel, {518, 51, 240, 24}, nullptr},
      {"图片软件主页", kButton, {16, 0, 64, 64}, nullptr},
      {"文字软件主页", kLabel, {16, 64, 64, 24}, nullptr},
      {"框4", kFrame, {266, 99, 766, 30}, nullptr},
      {"组合框经典正则", kCombo, {8, 4, 158, 23}, nullptr},
      {"选择框忽略大小写", kCheck, {182, 0, 88, 30}, "无大小写"},
      {"选择框多行模式", kCheck, {271, 0, 55, 30}, "多行"},
      {"选择框单行模式", kCheck, {328, 0, 55, 30}, "单行"},
      {"选择框扩展模式", kCheck, {386, 0, 55, 30}, "扩展"},
      {"选择框替换全部", kCheck, {447, 0, 88, 30}, "替换全部"},
      {"选择框矫正换行", kCheck, {536, 0, 86, 30}, "矫正换行"},
      {"选择框自动执行", kCheck, {651, 0, 85, 30}, "自动执行"},
      {"标签2", kLabel, {8, 8, 659, 24}, "要提取的文本"},
      {"标签23", kLabel, {8, 8, 64, 24}, "清空"},
      {"标签10", kLabel, {71, 8, 64, 24}, "粘贴"},
      {"标签11", kLabel, {134, 8, 64, 24}, "复制"},
      {"编辑框提取文本", kEdit, {8, 31, 659, 105}, nullptr},
      {"分隔条_提取1", kSplitter, {8, 136, 648, 12}, nullptr},
      {"标签1", kLabel, {8, 148, 659, 24}, "提取表达式"},
      {"标签22", kLabel, {8, 148, 64, 24}, "清空"},
      {"标签8", kLabel, {71, 148, 64, 24}, "粘贴"},
      {"标签9", kLabel, {134, 148, 64, 24}, "复制"},
      {"编辑框提取表达式", kEdit, {8, 171, 659, 54}, nullptr},
      {"分隔条_提取2", kSplitter, {8, 225, 648, 12}, nullptr},
      {"标签3", kLabel, {8, 237, 659, 24}, "提取结果"},
      {"标签提取", kLabel, {8, 237, 127, 24}, "提取"},
      {"标签13", kLabel, {134, 237, 64, 24}, "复制"},
      {"标签19", kLabel, {197, 237, 64, 24}, "格式.."},
      {"标签批量提取", kLabel, {540, 237, 127, 24}, "批量提取.."},
      {"提取结果", kList, {8, 260, 659, 246}, nullptr},
      {"标签5", kLabel, {8, 8, 659, 24}, "要替换的文本"},
      {"标签27", kLabel, {8, 8, 64, 24}, "清空"},
      {"标签20", kLabel, {71, 8, 64, 24}, "粘贴"},
      {"标签21", kLabel, {134, 8, 64, 24}, "复制"},
      {"编辑框替换文本", kEdit, {8, 31, 659, 105}, nullptr},
      {"分隔条_替换1", kSplitter, {8, 136, 648, 12}, nullptr},
      {"标签6", kLabel, {8, 148, 659, 24}, "匹配表达式"},
      {"标签25", kLabel, {8, 148, 64, 24}, "清空"},
      {"标签14", kLabel, {71, 148, 64, 24}, "粘贴"},
      {"标签15", kLabel, {134, 148, 64, 24}, "复制"},
      {"编辑框匹配表达式", kEdit, {8, 171, 659, 54}, nullptr},
      {"分隔条_替换2", kSplitter, {8, 225, 648, 12}, nullptr},
      {"标签4", kLabel, {8, 237, 659, 24}, "替换表达式"},
      {"标签24", kLabel, {8, 237, 64, 24}, "清空"},
      {"标签16", kLabel, {71, 237, 64, 24}, "粘贴"},
      {"标签17", kLabel, {134, 237, 64, 24}, "复制"},
      {"编辑框替换表达式", kEdit, {8, 260, 659, 54}, nullptr},
      {"分隔条_替换3", kSplitter, {8, 314, 648, 12}, nullptr},
      {"标签7", kLabel, {8, 326, 659, 24}, "替换结果"},
      {"标签替换", kLabel, {8, 326, 127, 24}, "替换"},
      {"标签18", kLabel, {134, 326, 64, 24}, "复制"},
      {"标签批量替换", kLabel, {540, 326, 127, 24}, "批量替换.."},
      {"编辑框替换结果", kEdit, {8, 349, 659, 155}, nullptr},
      {"语法", kList, {8, 9, 807, 497}, nullptr},
  };
  // The layout stretches widths and the last box of each page: compare the window at its design size.
  s.window()->resize(1013, 661);
  // SCOPED_TRACE puts the control's name on every failure inside the loop, and the ASSERT ends the
  // test at the first control that cannot be found.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* w = s.at<QWidget>(r.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsKind(w, r.kind));
    // Copied into a std::string so the comparisons below compare text rather than pointers.
    const std::string name = r.name;
    // The batch labels keep their right edges on their caption's right edge.
    if (name != "标签批量提取" && name != "标签批量替换") {
      // Both batch labels are right-aligned to their caption, so their x follows the window width
      // and is skipped.
      EXPECT_EQ(w->x(), r.place.x());
    }
    EXPECT_EQ(w->y(), r.place.y());
    // These three are the last box of their page and are stretched to the page bottom, so their
    // height is not the design one.
    if (name != "提取结果" && name != "编辑框替换结果" && name != "语法") {
      EXPECT_EQ(w->height(), r.place.height());
    }
    // A null caption means the row checks place and kind only.
    if (!r.caption) continue;
    // Only labels, check boxes and line edits give a text; any other widget leaves it empty, so a
    // caption on such a row would fail.
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* c = qobject_cast<QCheckBox*>(w)) text = c->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    EXPECT_EQ(text.toStdString(), r.caption);
  }
  // Labels used as buttons lie over the caption label they share a place with.
  for (const char* name : {"标签23", "标签9", "标签提取", "标签19", "标签批量提取", "标签17", "标签替换", "标签18"}) {
    QWidget* button = s.at<QWidget>(name);
    // childAt returns the topmost widget under the button's centre, in the parent's coordinates;
    // getting the button back shows it is stacked above the caption label that shares its place.
    EXPECT_EQ(button->parentWidget()->childAt(button->geometry().center()), button) << name;
  }
  EXPECT_EQ(s.at<QWidget>("图片Zelk软件")->size(), QSize(195, 64));
  EXPECT_EQ(Tag(s.at<QWidget>("标签19")), "#0");
  // The timer is found by object name, so a missing or renamed timer fails the ASSERT rather than
  // crashing on a null pointer.
  auto* timer = s.window()->findChild<QTimer*>(QU("时钟官网"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 20);
}

// Checks the state straight after start-up: tab captions, which options are ticked, the encoding
// list, the settings path, the title and the table column titles.
TEST(MainWindow, StartsWithDesignOptionsTabsAndTitle) {
  test::Started s;
  auto* tabs = s.at<QTabWidget>("选择夹");
  ASSERT_EQ(tabs->count(), 3);
  // The spaces around each tab caption are part of the design text and are compared exactly.
  EXPECT_EQ(tabs->tabText(0).toStdString(), " 正则提取 ");
  EXPECT_EQ(tabs->tabText(1).toStdString(), " 正则替换 ");
  EXPECT_EQ(tabs->tabText(2).toStdString(), " 语法帮助 ");
  const std::pair<const char*, bool> ticks[] = {{"选择框忽略大小写", true}, {"选择框多行模式", true},
                                                {"选择框单行模式", false},  {"选择框扩展模式", false},
                                                {"选择框替换全部", true},   {"选择框矫正换行", false},
                                                {"选择框自动执行", true}};
  for (auto [name, ticked] : ticks) EXPECT_EQ(s.at<QCheckBox>(name)->isChecked(), ticked) << name;
  QStringList items;
  auto* encoding = s.at<QComboBox>("组合框文件编码");
  for (int i = 0; i < encoding->count(); ++i) items << encoding->itemText(i);
  // Joining with "|" checks item count and order in a single comparison.
  EXPECT_EQ(items.join("|").toStdString(), "自动识别|GBK|UTF-8|Unicode|Unicode be");
  EXPECT_TRUE(Runs().MainWindowReady);
  // The settings file lies in the temporary folder the test started the application with.
  EXPECT_EQ(s.app->settings().GetPath(), std::filesystem::path(s.dir.path().toStdString()) / "Zelk·正则星盘.ini");
  EXPECT_EQ(FromQString(s.window()->windowTitle()), MainWindowTitle());
  EXPECT_EQ(ToUtf8(MainWindowTitle()), "Zelk·正则星盘(ZKPattern) v1.6.1.0                 基于PCRE2正则引擎");
  EXPECT_EQ(test::Titles(s.at<ListView>("提取结果")->list()),
            (std::vector<std::string>{"序号", "提取文本", "子文本"}));
  EXPECT_EQ(test::Titles(s.at<ListView>("语法")->list()),
            (std::vector<std::string>{"表达式", "注释（右键单击可以复制表达式）"}));
}

// The case sequence leaves and re-enters each tab, so both directions of a switch are checked. Tab
// 2 hides the option row, and tab 0 disables "replace all".
TEST(MainWindow, TabSwitchHidesOptionRowAndGreysReplaceAll) {
  test::Started s;
  auto* tabs = s.at<QTabWidget>("选择夹");
  struct Case {
    int tab;
    bool rowVisible, replaceAllEnabled;
  } cases[] = {{2, false, true}, {1, true, true}, {0, true, false}, {2, false, true}, {0, true, false}};
  for (const Case& c : cases) {
    tabs->setCurrentIndex(c.tab);
    // isVisibleTo(window) is used because the window is never shown in this test, so isVisible
    // would be false for every control.
    EXPECT_EQ(s.at<QWidget>("框4")->isVisibleTo(s.window()), c.rowVisible) << c.tab;
    EXPECT_EQ(s.at<QWidget>("选择框替换全部")->isEnabled(), c.replaceAllEnabled) << c.tab;
  }
}

// Dragging the first extraction bar grows the box above it and shifts the expression box down,
// while the next bar stays put.
TEST(MainWindow, SplitterDragMovesOnlyTheBoxesItCloses) {
  test::Started s;
  s.window()->resize(1013, 661);
  auto* sample = s.at<QWidget>("编辑框提取文本");
  auto* expressions = s.at<QWidget>("编辑框提取表达式");
  const int sampleHeight = sample->height();
  const int expressionTop = expressions->y();
  const int expressionBottom = expressions->geometry().bottom();
  const int resultTop = s.at<QWidget>("提取结果")->y();
  // Dragging from top 136 to 186 moves 50 pixels. The caption label 标签1 goes from 148 to 198, and
  // the expression box's top moves down 50 while its bottom stays, so it loses 50 pixels of
  // height.
  emit s.at<SplitterBar>("分隔条_提取1")->dragged(136, 186);
  EXPECT_EQ(sample->height(), sampleHeight + 50);
  EXPECT_EQ(expressions->y(), expressionTop + 50);
  EXPECT_EQ(s.at<QWidget>("标签1")->y(), 198);
  EXPECT_EQ(s.at<QWidget>("标签22")->y(), 198);
  EXPECT_EQ(expressions->geometry().bottom(), expressionBottom) << "the next bar stays put";
  EXPECT_EQ(s.at<QWidget>("提取结果")->y(), resultTop);
}

// At 1400×900 the stretched controls fill the page less 8 pixels of margin on each side, hence
// width minus 16.
TEST(MainWindow, ResizeWidensBoxesAndKeepsLastBoxesTenPixelsAboveTheBottom) {
  test::Started s;
  s.window()->resize(1400, 900);
  const QWidget* page = s.at<QWidget>("框1");
  for (const char* name : {"编辑框提取文本", "标签3", "提取结果", "编辑框替换结果", "分隔条_替换3", "语法"})
    EXPECT_EQ(s.at<QWidget>(name)->width(), page->width() - 16) << name;
  for (const char* name : {"提取结果", "编辑框替换结果", "语法"}) {
    const QWidget* w = s.at<QWidget>(name);
    // The bottom edge (y + height) of each last box sits 10 pixels above its parent's bottom.
    EXPECT_EQ(w->y() + w->height(), w->parentWidget()->height() - 10) << name;
  }
  const QWidget* caption = s.at<QWidget>("标签3");
  // The result list starts one pixel above the caption's bottom, so the two overlap by one pixel
  // row.
  EXPECT_EQ(s.at<QWidget>("提取结果")->y(), caption->y() + caption->height() - 1);
  const QWidget* batch = s.at<QWidget>("标签批量提取");
  EXPECT_EQ(batch->x() + batch->width(), caption->x() + caption->width());
}

// Tiled on half of a 1920-pixel screen: every control shows, inside the window, none over another.
TEST(MainWindow, At960PixelsWideEveryControlIsInReachAndNoneCoversAnother) {
  test::Started s;
  QWidget* window = s.window();
  EXPECT_LE(window->minimumWidth(), 960);
  window->show();
  window->resize(960, 700);
  QApplication::processEvents();
  // The window might refuse to shrink to 960; the checks below mean nothing at another width, so
  // the test stops here.
  ASSERT_EQ(window->width(), 960);
  auto* tabs = s.at<QTabWidget>("选择夹");
  // Maps the widget's origin to window coordinates, so controls with different parents can be
  // compared.
  auto place = [&](const char* name) {
    const QWidget* w = s.at<QWidget>(name);
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  };
  // Each group lies side by side on one page.
  const struct Group {
    int tab;
    std::vector<const char*> names;
  } groups[] = {
      {0, {"图片软件主页", "文字软件主页", "图片Zelk软件", "超级链接框2", "超级链接框3", "标签28", "组合框文件编码", "标签30",
           "编辑框过滤"}},
      {0, {"组合框经典正则", "选择框忽略大小写", "选择框多行模式", "选择框单行模式", "选择框扩展模式", "选择框替换全部",
           "选择框矫正换行", "选择框自动执行"}},
      {0, {"标签提取", "标签13", "标签19", "标签批量提取"}},
      {0, {"标签23", "标签10", "标签11"}},
      {1, {"标签替换", "标签18", "标签批量替换"}},
      {1, {"标签24", "标签16", "标签17"}},
  };
  for (const Group& g : groups) {
    tabs->setCurrentIndex(g.tab);
    QApplication::processEvents();
    // Each pair is compared once, with j < i. A width of 1 allows a shared edge pixel, and rects
    // that do not meet give an empty intersection of width 0.
    for (size_t i = 0; i < g.names.size(); ++i) {
      const QRect r = place(g.names[i]);
      EXPECT_TRUE(s.at<QWidget>(g.names[i])->isVisible()) << g.names[i];
      EXPECT_TRUE(window->rect().contains(r)) << g.names[i];
      // The design's neighbouring labels share their edge pixel.
      for (size_t j = 0; j < i; ++j)
        EXPECT_LE(r.intersected(place(g.names[j])).width(), 1) << g.names[i] << " " << g.names[j];
    }
  }
  // The option row leaves the tabs free.
  const QTabBar* bar = tabs->tabBar();
  // The last tab's rectangle is mapped from tab-bar to window coordinates so it can be tested
  // against the option row.
  const QRect lastTab(bar->mapTo(window, bar->tabRect(bar->count() - 1).topLeft()), bar->tabRect(bar->count() - 1).size());
  EXPECT_FALSE(place("框4").intersects(lastTab));

  // Back at the design width every control is at its design place again.
  window->resize(1013, 700);
  QApplication::processEvents();
  EXPECT_EQ(place("标签28"), QRect(782, 19, 130, 24));
  EXPECT_EQ(place("编辑框过滤"), QRect(910, 51, 88, 24));
  EXPECT_EQ(place("超级链接框2").topLeft(), QPoint(518, 19));
  EXPECT_EQ(s.at<QWidget>("框4")->geometry(), QRect(266, 99, 766, 30));
  EXPECT_EQ(s.at<QWidget>("选择框自动执行")->geometry(), QRect(651, 0, 85, 30));
}

}  // namespace
}  // namespace zk
