/*
 * Drives the program through full restarts on one temporary folder and checks two things: what a
 * restart shows, and the exact bytes left in the settings file and its side files. The Restart
 * fixture builds an App on the folder with Start and tears it down with Close, so each Start reads
 * whatever the previous Close left behind. HasLine checks for whole CR LF-ended lines in that
 * file. The last test calls PersistControls directly on a bare window and a ConfigStore, saving
 * with false and loading with true, without any App.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "core/FileAccess.h"
#include "settings/ConfigStore.h"
#include "ui/ControlNames.h"
#include "ui/ControlPersistence.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::Slurp;

// Whether `text` holds the whole line `entry`, searching from `from`.
bool HasLine(const std::string& text, const std::string& entry, size_t from = 0) {
  // Every occurrence is tried, because an entry can also appear inside a longer line. A hit counts
  // only if it starts the text or follows a '\n', and it either ends the text or is followed by CR
  // LF. Example: in "ba=1\r\na=1\r\n" the entry "a=1" is first found at 1 and rejected because 'b'
  // precedes it. It is then found at 6, after '\n' and followed by "\r\n", so the result is true.
  for (size_t at = text.find(entry, from); at != std::string::npos; at = text.find(entry, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == '\n';
    const size_t end = at + entry.size();
    if (starts && (end == text.size() || text.compare(end, 2, "\r\n") == 0)) return true;
  }
  return false;
}

// A program started, used, closed and started again on one folder.
struct Restart : ::testing::Test {
  QTemporaryDir dir;
  // Must stay declared after dir: members initialise in declaration order, so dir's path has to
  // exist when folder is built from it.
  fs::path folder = dir.path().toStdString();
  std::unique_ptr<App> app;
  void Start() { app = std::make_unique<App>(folder); }
  // The window is closed before the App is destroyed; the tests read the settings file right after
  // Close and expect that session's state to be there.
  void Close() {
    app->mainWindow()->close();
    app.reset();
  }
  QWidget* window() const { return app->mainWindow(); }
  template <class T>
  T* at(const char* name) const {
    return Control<T>(window(), name);
  }
  // The settings file's bytes are passed through ToUtf8 so the expectations can be written as
  // UTF-8 literals.
  std::string Ini() const { return ToUtf8(Slurp(folder / "Zelk·正则星盘.ini")); }
};

TEST_F(Restart, TheNextStartShowsWhatTheLastOneLeft) {
  // The explicit length keeps every byte of the literal: mixed CR LF, lone LF and lone CR line
  // ends, plus two bytes that are not valid UTF-8. The side file must round-trip all of them
  // unchanged.
  const std::string sample = std::string("第一行\r\nsecond\nthird\r\xFF\x80", 26);
  Start();
  at<QCheckBox>(ctl::选择框自动执行)->setChecked(true);
  at<TextBox>(ctl::编辑框提取文本)->setText(PT("甲乙\r\n丙") + std::string("\xFF", 1));
  at<TextBox>(ctl::编辑框替换文本)->setText(sample);
  at<TextBox>(ctl::编辑框提取表达式)->setText(PT("\\d+\r\n<#zk#>[甲-丙]"));
  at<TextBox>(ctl::编辑框匹配表达式)->setText(PT("a"));
  at<TextBox>(ctl::编辑框替换表达式)->setText(PT("b"));
  at<LineBox>(ctl::编辑框过滤)->setText(PT("*.log|*.txt"));
  at<QCheckBox>(ctl::选择框单行模式)->setChecked(true);
  at<QCheckBox>(ctl::选择框忽略大小写)->setChecked(false);
  at<QComboBox>(ctl::组合框文件编码)->setCurrentIndex(2);
  at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  // The second argument is where the bar ends up: after the restart this bar's y() is expected to
  // be 150.
  emit at<SplitterBar>(ctl::分隔条_替换1)->dragged(136, 150);
  emit at<SplitterBar>(ctl::分隔条_提取2)->dragged(225, 250);
  SetTag(at<QWidget>(ctl::标签19), PT("##\t#0"));
  SetTag(at<QWidget>(ctl::标签批量提取), PT("/数据/提取"));
  SetTag(at<QWidget>(ctl::标签批量替换), PT("/数据/替换"));
  // Text put into the result box must neither reach the file nor survive the restart.
  at<TextBox>(ctl::编辑框替换结果)->setText("never kept");
  window()->setGeometry(120, 130, 1100, 700);
  Close();

  // The bytes on disk: sample texts only as side files, the rest as entries.
  const std::string ini = Ini();
  EXPECT_EQ(ini.find("编辑框提取文本"), std::string::npos);
  EXPECT_EQ(ini.find("编辑框替换结果"), std::string::npos);
  // A multi-line entry is stored on one line, with "┊*┊" where the CR LF was.
  EXPECT_TRUE(HasLine(ini, "编辑框提取表达式=\\d+┊*┊<#zk#>[甲-丙]")) << ini;
  EXPECT_TRUE(HasLine(ini, "选择框单行模式=真"));
  EXPECT_TRUE(HasLine(ini, "组合框文件编码=2"));
  // Searching from this header means each geometry entry below counts only if it comes after it.
  const size_t placement = ini.find("[主界面.尺寸]\r\n");
  ASSERT_NE(placement, std::string::npos);
  for (const char* entry : {"位置=0", "左边=120", "顶边=130", "宽度=1100", "高度=700", "分隔条_提取1=136",
                            "分隔条_提取2=250", "分隔条_替换1=150", "复制表达式=##\t#0", "当前栏目=1",
                            "提取路径=/数据/提取", "替换路径=/数据/替换"})
    EXPECT_TRUE(HasLine(ini, entry, placement)) << entry;
  // The side file's raw bytes are compared without ToUtf8, so no encoding or line end may change.
  EXPECT_EQ(Slurp(folder / "inibin" / "主界面-编辑框替换文本.ibn"), sample);

  Start();
  EXPECT_EQ(at<TextBox>(ctl::编辑框替换文本)->text(), sample);
  EXPECT_EQ(at<TextBox>(ctl::编辑框提取文本)->text(), PT("甲乙\r\n丙") + std::string("\xFF", 1));
  EXPECT_EQ(at<TextBox>(ctl::编辑框提取表达式)->text(), PT("\\d+\r\n<#zk#>[甲-丙]"));
  EXPECT_EQ(at<LineBox>(ctl::编辑框过滤)->text(), PT("*.log|*.txt"));
  EXPECT_TRUE(at<QCheckBox>(ctl::选择框单行模式)->isChecked());
  EXPECT_FALSE(at<QCheckBox>(ctl::选择框忽略大小写)->isChecked());
  EXPECT_EQ(at<QComboBox>(ctl::组合框文件编码)->currentIndex(), 2);
  EXPECT_EQ(at<QTabWidget>(ctl::选择夹)->currentIndex(), 1);
  EXPECT_EQ(at<QWidget>(ctl::分隔条_替换1)->y(), 150);
  EXPECT_EQ(at<QWidget>(ctl::分隔条_提取2)->y(), 250);
  EXPECT_EQ(ToUtf8(Tag(at<QWidget>(ctl::标签19))), "##\t#0");
  EXPECT_EQ(ToUtf8(Tag(at<QWidget>(ctl::标签批量替换))), "/数据/替换");
  // Empty right after Start, because the saved result was never kept and no run has happened yet.
  EXPECT_EQ(at<TextBox>(ctl::编辑框替换结果)->text(), "");
  EXPECT_EQ(window()->geometry(), QRect(120, 130, 1100, 700));
  // Restored texts start no run, though "自动执行" is ticked; once shown, the current
  // tab (the replacement) runs, and only that one.
  EXPECT_TRUE(test::WaitUntil([&] { return at<TextBox>(ctl::编辑框替换结果)->text() == sample; }));
  test::Settle();
  // The extraction table stays empty and its caption carries no counts, which shows the extraction
  // never ran.
  EXPECT_EQ(at<ListView>(ctl::提取结果)->list()->rows(), 0);
  EXPECT_EQ(ToUtf8(at<Label>(ctl::标签3)->caption()), "提取结果");
}

// With "自动执行" ticked the window shows the current tab's result once after a start;
// not the syntax tab, not with it unticked, not when the window closed first.
TEST_F(Restart, AutoExecuteRunsTheCurrentTabOnceTheWindowIsShown) {
  // rows is how many results the extraction table must end with; "\\d" finds two in "a1 b2".
  struct Case {
    int tab;
    bool autoRun;
    bool closeAtOnce;
    int rows;
  } cases[] = {{0, true, false, 2}, {2, true, false, 0}, {0, false, false, 0}, {0, true, true, 0}};
  for (const Case& c : cases) {
    Start();
    at<QCheckBox>(ctl::选择框自动执行)->setChecked(c.autoRun);
    at<TextBox>(ctl::编辑框提取文本)->setText(PT("a1 b2"));
    at<TextBox>(ctl::编辑框提取表达式)->setText(PT("\\d"));
    at<QTabWidget>(ctl::选择夹)->setCurrentIndex(c.tab);
    Close();
    Start();
    ListModel* table = at<ListView>(ctl::提取结果)->list();
    // Counted before any event has been processed.
    EXPECT_EQ(table->rows(), 0) << "no run while starting";
    // Closing before the event loop runs gives the automatic run no chance to start.
    if (c.closeAtOnce) window()->close();
    if (c.rows) {
      EXPECT_TRUE(test::WaitUntil([&] { return table->rows() == c.rows; })) << c.tab;
    }
    // Twenty settle rounds give a late or second run time to appear, so the count below rules out
    // an extra run.
    for (int i = 0; i < 20; ++i) test::Settle();
    EXPECT_EQ(table->rows(), c.rows) << c.tab << c.autoRun << c.closeAtOnce;
    // Closing each case lets the next Start begin from the file this case left; each case sets its
    // own inputs again.
    Close();
  }
}

// A hand-edited or damaged file never gives an unusable window.
TEST_F(Restart, ValuesTheWindowCannotShowAreBroughtIntoRange) {
  // The geometry values are out of reach, malformed or absurdly large, and the combo and tab
  // indices lie beyond their items.
  std::ofstream(folder / "Zelk·正则星盘.ini", std::ios::binary)
      << ToUtf8(PT("")) << "[主界面]\r\n组合框文件编码=99\r\n[主界面.尺寸]\r\n位置=0\r\n左边=99999\r\n顶边=-5000\r\n"
         "宽度=1e300\r\n高度=abc\r\n分隔条_提取1=abc\r\n分隔条_提取2=-40\r\n分隔条_替换1=100000\r\n"
         "分隔条_替换3=1e300\r\n当前栏目=7\r\n";
  // The file was written in UTF-8 above; the program reads GB18030.
  {
    const std::string utf8 = Slurp(folder / "Zelk·正则星盘.ini");
    std::ofstream(folder / "Zelk·正则星盘.ini", std::ios::binary | std::ios::trunc) << PT(utf8);
  }
  Start();
  window()->show();
  QApplication::processEvents();
  // A tab index of 7 ends as 2, and an encoding index of 99 ends as no selection.
  EXPECT_EQ(at<QTabWidget>(ctl::选择夹)->currentIndex(), 2);
  EXPECT_EQ(at<QComboBox>(ctl::组合框文件编码)->currentIndex(), -1);
  const QRect work = window()->screen()->availableGeometry();
  const QRect shown = window()->geometry();
  EXPECT_TRUE(work.contains(shown.topLeft()));
  EXPECT_LE(shown.width(), work.width());
  EXPECT_LE(shown.height(), work.height());
  for (const char* name : {ctl::编辑框提取文本, ctl::编辑框提取表达式, ctl::编辑框替换文本, ctl::编辑框匹配表达式,
                           ctl::编辑框替换表达式, ctl::编辑框替换结果}) {
    // However the splitter values were damaged, each text box must keep at least its usable height
    // and stay within its parent.
    TextBox* box = at<TextBox>(name);
    EXPECT_GE(box->height(), box->minimumUsableHeight()) << name;
    EXPECT_LE(box->y() + box->height(), box->parentWidget()->height()) << name;
  }
}

TEST_F(Restart, ClosedMaximisedKeepsTheNormalRectangleOfBefore) {
  Start();
  window()->setGeometry(60, 70, 1050, 640);
  Close();
  Start();
  window()->showMaximized();
  Close();
  const std::string ini = Ini();
  // Position 3 marks the maximised close, while the width is still the normal 1050 from before.
  EXPECT_TRUE(HasLine(ini, "位置=3"));
  EXPECT_TRUE(HasLine(ini, "宽度=1050"));
  Start();
  // Passes if either the widget reports itself maximised or its state flag is set.
  EXPECT_TRUE(window()->isMaximized() || window()->windowState() & Qt::WindowMaximized);
}

TEST_F(Restart, ASecondCopyShowsTheFirstCopysStateAndKeepsItsOwnInMemory) {
  Start();
  at<TextBox>(ctl::编辑框匹配表达式)->setText(PT("第一"));
  Close();
  Start();
  // A second App on the same folder while the first one still exists.
  App second(folder);
  QWidget* other = second.mainWindow();
  EXPECT_EQ(Control<TextBox>(other, ctl::编辑框匹配表达式)->text(), PT("第一"));
  Control<TextBox>(other, ctl::编辑框匹配表达式)->setText(PT("第二"));
  other->close();
  // The second copy's edit is not written out when it closes, so the file keeps the first copy's
  // state.
  EXPECT_EQ(Ini().find("第二"), std::string::npos);
}

// Every kind the naming convention knows, in a window of its own.
TEST(PersistControls, EachKindByItsNameAndTag) {
  QTemporaryDir dir;
  ConfigStore store;
  // The store is tied to t.ini in a temporary folder, and its content is read back with
  // GetAllText.
  store.Init(fs::path(dir.path().toStdString()) / "t.ini", FileStorage);
  QWidget window;
  auto* edit = Place<TextBox>(&window, "编辑框甲", 0, 0, 10, 10);
  auto* kept = Place<TextBox>(&window, "编辑框乙", 0, 0, 10, 10);
  // This tag keeps the box out of both saving and loading.
  SetTag(kept, PT("禁止保存"));
  auto* check = Place<QCheckBox>(&window, "选择框甲", 0, 0, 10, 10);
  auto* radio = Place<QRadioButton>(&window, "单选框甲", 0, 0, 10, 10);
  auto* combo = Place<QComboBox>(&window, "组合框甲", 0, 0, 10, 10);
  combo->addItems({QU("一"), QU("二"), QU("三")});
  auto* list = Place<QListWidget>(&window, "列表框甲", 0, 0, 10, 10);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->addItems({QU("a"), QU("b"), QU("c")});
  auto* checks = Place<QListWidget>(&window, "选择列表框甲", 0, 0, 10, 10);
  for (const char* t : {"x", "y", "z"}) {
    auto* item = new QListWidgetItem(QU(t), checks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  auto* colour = Place<ColorPicker>(&window, "颜色选择器甲", 0, 0, 10, 10);
  auto* button = Place<QPushButton>(&window, "按钮甲", 0, 0, 10, 10);
  auto* label = Place<Label>(&window, "标签甲", 0, 0, 10, 10);

  edit->setText(PT("多行\r\n文本"));
  kept->setText("design");
  check->setChecked(true);
  radio->setChecked(true);
  combo->setCurrentIndex(2);
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  checks->item(1)->setCheckState(Qt::Checked);
  checks->setCurrentRow(2);
  // 0x123456 is 1193046 in decimal, the value expected in the file.
  colour->setColorRef(0x123456);
  SetTag(button, PT("按钮的标记"));
  SetTag(label, "not saved");
  // false saves the window's controls under "窗"; the same call with true further down loads them
  // back.
  PersistControls(store, &window, false, PT("窗"), {}, true, true);
  const std::string text = ToUtf8(store.GetAllText());
  // Lists keep their selected rows as comma-separated indices. The checkable list keeps its
  // current row under .选中 and its ticked rows under .打勾.
  for (const char* entry : {"编辑框甲=多行┊*┊文本", "选择框甲=真", "单选框甲=真", "组合框甲=2", "组合框甲.内容=三",
                            "列表框甲.选中=0,2", "选择列表框甲.选中=2", "选择列表框甲.打勾=1", "颜色选择器甲=1193046",
                            "按钮甲.标记=按钮的标记"})
    EXPECT_TRUE(HasLine(text, entry)) << entry << "\n" << text;
  // The tagged box and the label leave no entry at all.
  EXPECT_EQ(text.find("编辑框乙"), std::string::npos);
  EXPECT_EQ(text.find("标签甲"), std::string::npos);
  // "选择列表框" is not "选择框": its first six bytes differ.
  EXPECT_EQ(text.find("选择列表框甲=真"), std::string::npos);

  edit->setText("changed");
  kept->setText("changed too");
  check->setChecked(false);
  radio->setChecked(false);
  // Clearing the item views checks that loading brings the items back, not just the selection.
  combo->clear();
  list->clear();
  checks->clear();
  colour->setColorRef(0);
  SetTag(button, "x");
  PersistControls(store, &window, true, PT("窗"), {}, true, true);
  EXPECT_EQ(edit->text(), PT("多行\r\n文本"));
  // Loading skips the tagged box too, so its new text stays.
  EXPECT_EQ(kept->text(), "changed too");
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(radio->isChecked());
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentIndex(), 2);
  ASSERT_EQ(list->count(), 3);
  EXPECT_TRUE(list->item(0)->isSelected() && !list->item(1)->isSelected() && list->item(2)->isSelected());
  ASSERT_EQ(checks->count(), 3);
  EXPECT_EQ(checks->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(checks->currentRow(), 2);
  EXPECT_EQ(colour->colorRef(), 0x123456u);
  EXPECT_EQ(ToUtf8(Tag(button)), "按钮的标记");
}

}  // namespace
}  // namespace zk
