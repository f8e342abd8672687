// Runs started and stopped from the keyboard, what the caption says while one goes on,
// and what the expression boxes show of the characters that change an expression unseen.
#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CaptionNote.h"
#include "ui/ControlNames.h"
#include "ui/MatchMarks.h"

namespace zk {
namespace {

// Runs for minutes unless stopped: the tests' search budget outlasts every test.
const char* const kSlowExpression = "(?:a|aa){1,22}X|.";

struct RunKeys : ::testing::Test {
  test::WithFakeDialogs fake;
  test::Started s;
  void SetUp() override {
    s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false);
    s.window()->show();
    QApplication::setActiveWindow(s.window());
    QApplication::processEvents();
  }
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }
  Label* label(const char* name) const { return s.at<Label>(name); }
  void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : s.window(), static_cast<Qt::Key>(key), modifiers);
  }
  // Until the caption says a run goes on.
  bool Running(const char* caption) {
    return test::WaitUntil([&] { return ToUtf8(label(caption)->note()) == "正在执行…"; });
  }
};

TEST_F(RunKeys, ExpressionBoxesShowSpacesTabsAndLineEnds) {
  for (const char* name : {ctl::编辑框提取表达式, ctl::编辑框匹配表达式, ctl::编辑框替换表达式}) {
    const QTextOption::Flags flags = box(name)->document()->defaultTextOption().flags();
    EXPECT_TRUE(flags & QTextOption::ShowTabsAndSpaces) << name;
    EXPECT_TRUE(flags & QTextOption::ShowLineAndParagraphSeparators) << name;
  }
  EXPECT_FALSE(box(ctl::编辑框提取文本)->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces)
      << "a sample text stays plain";
}

// Ctrl+Return and F5 run the current tab with "自动执行" unticked, and type nothing.
TEST_F(RunKeys, CtrlReturnAndF5RunTheCurrentTabWithoutALineBreak) {
  ListModel* table = s.at<ListView>(ctl::提取结果)->list();
  box(ctl::编辑框替换文本)->setText(PT("a1 b2"));
  box(ctl::编辑框替换表达式)->setText(PT("#"));
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {{Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Enter, Qt::ControlModifier}, {Qt::Key_F5, {}}};
  int sampleLength = 1;
  for (const Case& c : cases) {
    s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(0);
    box(ctl::编辑框提取文本)->setText(PT(std::string(sampleLength, '7')));
    TextBox* expressions = box(ctl::编辑框提取表达式);
    expressions->setText({});
    expressions->setFocus();
    QTest::keyClicks(expressions, "\\d");
    Key(c.key, c.modifiers);
    test::WaitForRuns();
    EXPECT_EQ(expressions->text(), "\\d") << c.key;
    EXPECT_EQ(table->rows(), sampleLength) << c.key;

    s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
    TextBox* matching = box(ctl::编辑框匹配表达式);
    matching->setText({});
    matching->setFocus();
    QTest::keyClicks(matching, "\\d");
    Key(c.key, c.modifiers);
    test::WaitForRuns();
    EXPECT_EQ(matching->text(), "\\d") << c.key;
    EXPECT_EQ(box(ctl::编辑框替换结果)->text(), PT("a# b#")) << c.key;
    box(ctl::编辑框替换结果)->setText({});
    ++sampleLength;
  }

  // The syntax tab has nothing to run.
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(2);
  box(ctl::编辑框提取文本)->setText(PT("123"));
  Key(Qt::Key_F5);
  test::WaitForRuns();
  EXPECT_EQ(table->rows(), sampleLength - 1);
}

// Esc stops a long extraction: the rows found so far stay, counted, marked and fitted.
TEST_F(RunKeys, EscStopsAnExtractionAndKeepsTheRowsFoundSoFar) {
  box(ctl::编辑框提取文本)->setText(std::string(4000, 'a'));
  box(ctl::编辑框提取表达式)->setText(PT("a<#zk#>") + kSlowExpression);
  QTest::mousePress(label(ctl::标签提取), Qt::LeftButton);
  ListModel* table = s.at<ListView>(ctl::提取结果)->list();
  ASSERT_TRUE(test::WaitUntil([&] { return table->rows() == 4000; }));
  ASSERT_TRUE(Running(ctl::标签3));
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  box(ctl::编辑框提取表达式)->setFocus();
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::WaitForRuns());
  EXPECT_EQ(table->rows(), 4000);
  Label* caption = label(ctl::标签3);
  EXPECT_EQ(ToUtf8(caption->caption()), "提取结果 - 提取数量:4000,子文本数量:0");
  EXPECT_EQ(ToUtf8(caption->note()), "已停止");
  EXPECT_NE(caption->toolTip().indexOf(QU("Esc")), -1);
  EXPECT_GT(MatchMarks::Of(box(ctl::编辑框提取文本))->shownMarks(), 0) << "the rows shown are marked";

  // The next run says nothing more of the stop.
  box(ctl::编辑框提取表达式)->setText(PT("aa"));
  QTest::mousePress(label(ctl::标签提取), Qt::LeftButton);
  test::WaitForRuns();
  EXPECT_EQ(table->rows(), 2000);
  EXPECT_EQ(caption->note(), "");
}

// Stopped before it found anything, the caption claims no "no match".
TEST_F(RunKeys, AnExtractionStoppedBeforeItsFirstRowSaysSoNotNoMatch) {
  box(ctl::编辑框提取文本)->setText(std::string(4000, 'a'));
  box(ctl::编辑框提取表达式)->setText(PT("b<#zk#>") + kSlowExpression);
  QTest::mousePress(label(ctl::标签提取), Qt::LeftButton);
  ASSERT_TRUE(Running(ctl::标签3));
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::WaitForRuns());
  EXPECT_EQ(s.at<ListView>(ctl::提取结果)->list()->rows(), 0);
  EXPECT_EQ(ToUtf8(label(ctl::标签3)->caption()), "提取结果");
  EXPECT_EQ(ToUtf8(label(ctl::标签3)->note()), "已停止");
}

// Esc stops a long replacement; the result box keeps what the last finished one gave.
TEST_F(RunKeys, EscStopsAReplacementAndKeepsTheOldResult) {
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  box(ctl::编辑框替换文本)->setText(std::string(4000, 'a'));
  box(ctl::编辑框替换表达式)->setText(PT("b"));
  box(ctl::编辑框匹配表达式)->setText(PT("^a"));
  QTest::mousePress(label(ctl::标签替换), Qt::LeftButton);
  test::WaitForRuns();
  const std::string old = box(ctl::编辑框替换结果)->text();
  ASSERT_EQ(old, std::string(1, 'b').append(3999, 'a'));
  box(ctl::编辑框匹配表达式)->setText(kSlowExpression);
  QTest::mousePress(label(ctl::标签替换), Qt::LeftButton);
  ASSERT_TRUE(Running(ctl::标签7));
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::WaitForRuns());
  EXPECT_EQ(box(ctl::编辑框替换结果)->text(), old);
  EXPECT_EQ(ToUtf8(label(ctl::标签7)->note()), "已停止");
}

// A batch run has its own stop label: Esc leaves it running to the end.
TEST_F(RunKeys, EscDoesNotStopABatchRun) {
  const std::filesystem::path root = std::filesystem::path(s.dir.path().toStdString()) / "in";
  std::filesystem::create_directories(root);
  std::string sample;
  for (int i = 0; i < 100'000; ++i) sample += "a1 b2 c3\r\n";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root / name, std::ios::binary) << sample;
  box(ctl::编辑框提取表达式)->setText("\\d");
  fake.dialogs->folder = root;
  fake.dialogs->answers = {kIdNo};
  Label* batch = label(ctl::标签批量提取);
  QTest::mousePress(batch, Qt::LeftButton);
  ASSERT_EQ(ToUtf8(batch->caption()), "立即停止..");
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::WaitUntil([&] { return ToUtf8(batch->caption()) == "批量提取.."; }));
  EXPECT_EQ(test::Slurp(root / "批量提取结果" / "c.txt").size(), 300'000u * 3);
}

}  // namespace
}  // namespace zk
