// The explanation panel beside the pages.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <iostream>

#include "core/CompileErrorText.h"
#include "tests/TimingGoals.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"
#include "ui/ExplanationPanel.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The first row (depth first) whose part column reads `part`.
QModelIndex Find(const QAbstractItemModel* m, const QString& part, const QModelIndex& parent = {}) {
  for (int r = 0; r < m->rowCount(parent); ++r) {
    const QModelIndex i = m->index(r, 0, parent);
    if (i.data().toString() == part) return i;
    if (const QModelIndex inner = Find(m, part, i); inner.isValid()) return inner;
  }
  return {};
}

struct Panel : ::testing::Test {
  test::Started s;
  ExplanationPanel* panel = s.window()->findChild<ExplanationPanel*>();
  QTreeView* tree = s.at<QTreeView>(ctl::解释树);
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }
  void press(const char* name) { QTest::mousePress(s.at<Label>(name), Qt::LeftButton); }
  std::string Shown() const { return ToUtf8(EncodeProgramText(panel->explanation().characters)); }
};

TEST_F(Panel, FollowsTheBoxLastFocusedOrEditedWhileHidden) {
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isHidden());
  box(ctl::编辑框提取表达式)->setText(PT("(\\d+)"));
  test::Settle();
  EXPECT_EQ(Shown(), "(\\d+)");
  EXPECT_EQ(tree->model()->rowCount(), 1);
  EXPECT_TRUE(Find(tree->model(), QU("\\d")).isValid());

  // The replacement box: its pieces read against the match expression's groups, flat.
  box(ctl::编辑框匹配表达式)->setText(PT("(?<y>\\d{4})"));
  box(ctl::编辑框替换表达式)->setText(PT("${y:upper}!"));
  test::Settle();
  EXPECT_EQ(panel->source(), box(ctl::编辑框替换表达式));
  ASSERT_EQ(tree->model()->rowCount(), 2);
  EXPECT_EQ(ToUtf8(FromQString(tree->model()->index(0, 1).data().toString())),
            "写出名为“y”的组捕获到的文本，字母转成大写");
  EXPECT_EQ(tree->model()->rowCount(tree->model()->index(0, 0)), 0);

  emit box(ctl::编辑框匹配表达式)->gotFocus();
  test::Settle();
  EXPECT_EQ(Shown(), "(?<y>\\d{4})");
  // Options are read as a run reads them: under "扩展" a blank is no part.
  box(ctl::编辑框匹配表达式)->setText(PT("a b"));
  s.at<QCheckBox>(ctl::选择框扩展模式)->setChecked(true);
  test::Settle();
  EXPECT_FALSE(Find(tree->model(), QU("a b")).isValid());
  EXPECT_TRUE(Find(tree->model(), QU("b")).isValid());
}

TEST_F(Panel, NodeSelectsItsCharactersAndTheCaretSelectsTheDeepestNode) {
  TextBox* expressions = box(ctl::编辑框提取表达式);
  // A character beyond the BMP takes two places in the box, a line break one.
  expressions->setText(PT("𠀀(a\\d)\r\n|x"));
  panel->Refresh();
  const QModelIndex digit = Find(tree->model(), QU("\\d"));
  ASSERT_TRUE(digit.isValid());
  tree->setCurrentIndex(digit);
  EXPECT_EQ(expressions->textCursor().selectionStart(), 4);
  EXPECT_EQ(expressions->textCursor().selectionEnd(), 6);
  tree->setCurrentIndex(Find(tree->model(), QU("x")));
  EXPECT_EQ(expressions->textCursor().selectionStart(), 9);
  EXPECT_EQ(expressions->textCursor().selectedText(), QU("x"));

  const struct {
    int position;
    const char* part;
  } carets[] = {{0, "𠀀"}, {3, "a"}, {4, "\\d"}, {2, "(a\\d)"}, {10, "x"}};
  for (const auto& c : carets) {
    QTextCursor cursor = expressions->textCursor();
    cursor.setPosition(c.position);
    expressions->setTextCursor(cursor);
    EXPECT_EQ(tree->currentIndex().data().toString(), QU(c.part)) << c.position;
  }
}

TEST_F(Panel, MalformedExpressionShowsWhatParsedAndARedNode) {
  box(ctl::编辑框提取表达式)->setText(PT("(a|b"));
  panel->Refresh();
  const QAbstractItemModel* m = tree->model();
  ASSERT_EQ(m->rowCount(), 2);  // what parsed, then the error
  const QModelIndex group = m->index(0, 0);
  EXPECT_EQ(group.data().toString(), QU("(a|b"));
  EXPECT_EQ(m->rowCount(group), 2);
  const QModelIndex error = m->index(1, 1);
  EXPECT_EQ(ToUtf8(FromQString(error.data().toString())), "错误（第 5 个字符）：" + CompileErrorChinese(114));
  EXPECT_EQ(error.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
}

TEST_F(Panel, HiddenAtFirstStartThenShownByTheLabelsBesideThePages) {
  QWidget* w = s.window();
  w->show();
  auto* tabs = s.at<QTabWidget>(ctl::选择夹);
  QApplication::processEvents();
  EXPECT_EQ(tabs->width(), w->width()) << "every design place holds";
  press(ctl::标签解释提取);
  QApplication::processEvents();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(tabs->width(), w->width() - panel->width());
  EXPECT_EQ(panel->width(), ExplanationPanel::kDefaultWidth);
  EXPECT_EQ(panel->x(), tabs->width());
  // The labels move with the caption row they stand on.
  emit s.at<SplitterBar>(ctl::分隔条_提取1)->dragged(136, 180);
  EXPECT_EQ(s.at<Label>(ctl::标签解释提取)->y(), s.at<Label>(ctl::标签9)->y());
  tabs->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_TRUE(panel->isHidden()) << "the syntax page has no expression box";
  EXPECT_EQ(tabs->width(), w->width());
  tabs->setCurrentIndex(1);
  press(ctl::标签解释替换);
  EXPECT_TRUE(panel->isHidden());
  EXPECT_FALSE(panel->wanted());
}

// The panel's state is kept in the placement section.
TEST(PanelRestart, VisibilityAndWidthAreKept) {
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  {
    App app(folder);
    auto* panel = app.mainWindow()->findChild<ExplanationPanel*>();
    panel->setWanted(true);
    panel->setPanelWidth(400);
    app.mainWindow()->close();
  }
  const std::string ini = ToUtf8(test::Slurp(folder / "Zelk·正则星盘.ini"));
  const size_t placement = ini.find("[主界面.尺寸]\r\n");
  ASSERT_NE(placement, std::string::npos);
  EXPECT_NE(ini.find("解释面板=真\r\n", placement), std::string::npos) << ini;
  EXPECT_NE(ini.find("解释宽度=400\r\n", placement), std::string::npos) << ini;
  App again(folder);
  auto* panel = again.mainWindow()->findChild<ExplanationPanel*>();
  EXPECT_TRUE(panel->wanted());
  EXPECT_EQ(panel->panelWidth(), 400);
}

TEST_F(Panel, FollowsAKeystrokeOnALongExpressionQuickly) {
  std::string expression;
  for (int k = 0; expression.size() < 2000; ++k)
    expression += "(?<n" + std::to_string(k) + ">[a-z\\d]{2,3}|x+?\\b)(?=\\w)[^\\s]*?";
  TextBox* expressions = box(ctl::编辑框提取表达式);
  expressions->setText(PT(expression));
  test::Settle();
  expressions->moveCursor(QTextCursor::End);
  const size_t before = panel->explanation().characters.size();
  QElapsedTimer t;
  t.start();
  QTest::keyClick(expressions, Qt::Key_A);
  ASSERT_TRUE(test::WaitUntil([&] { return panel->explanation().characters.size() == before + 1; }));
  const qint64 ms = t.elapsed();
  std::cout << "explanation of " << before << " characters after a keystroke: " << ms << " ms\n";
  if (test::TimingAsserted()) {
    EXPECT_LE(ms, 50);
  }
  EXPECT_GT(panel->explanation().nodes.size(), 500u);
}

}  // namespace
}  // namespace zk
