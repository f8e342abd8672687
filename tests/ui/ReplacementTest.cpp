/*
 * Drives the replacement and extraction tabs of the started window through its labels and boxes,
 * and checks the texts, tables and clipboard that result. The Window fixture's press clicks a
 * label and waits for every run it set off, so a check right after it sees the finished result.
 * Most tests untick 自动执行 so that runs start only by pressing; the others rely on it to run on
 * edits or option clicks.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/TimingGoals.h"
#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

struct Window : ::testing::Test {
  test::Started s;
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }
  QCheckBox* check(const char* name) const { return s.at<QCheckBox>(name); }
  void press(const char* label) const {
    QTest::mousePress(s.at<Label>(label), Qt::LeftButton);
    test::WaitForRuns();
  }
  std::string result() const { return ToUtf8(box("编辑框替换结果")->text()); }
  void SetReplacementInputs(const std::string& text, const std::string& expressions, const std::string& replacements) {
    box("编辑框替换文本")->setText(PT(text));
    box("编辑框匹配表达式")->setText(PT(expressions));
    box("编辑框替换表达式")->setText(PT(replacements));
  }
};

TEST_F(Window, ReplacementPipesTheTextThroughEachExpression) {
  check("选择框自动执行")->setChecked(false);
  struct Case {
    const char* text;
    const char* expressions;
    const char* replacements;
    bool replaceAll, correct;
    // result is the replacement box's text after the run, with replaceAll driving 选择框替换全部 and
    // correct driving 选择框矫正换行.
    const char* result;
  } cases[] = {
      {"a a a", "a<#zk#>a", "x<#zk#>y", false, false, "x y a"},  // each expression replaces its own first match
      {"a", "a<#zk#>b", "b<#zk#>c", true, false, "c"},
      {"abcabc", "a<#zk#>b<#zk#>c", "x", true, false, "xx"},       // missing replacements delete
      {"ab", "b|", "x", true, false, "xaxx"},                        // the bar stays and matches empty text too
      {"a\nb\rc", "z", "", true, true, "a\r\nb\r\nc"},
      {"a\nb", "<#zk#><#zk#>", "q", true, false, "a\nb"},
      {"", "a", "b", true, false, ""},
      {"价格 12 元", "(\\d+)", "[$1]", true, false, "价格 [12] 元"},
      {"2024-05-01", "(?<y>\\d+)-(\\d+)-(\\d+)", "$3/$2/${y} $$ $& $9", true, false, "01/05/2024 $ 2024-05-01 $9"},
  };
  // In the "b|" case the empty alternative matches before 'a', 'b' matches itself, and the empty
  // end matches too, giving x, a, x, x. With correct, each lone LF and lone CR becomes CR LF. In
  // the date case the named group is group 1, $$ gives one dollar, $& the whole match, and $9,
  // naming no group, stays as written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expressions);
    check("选择框替换全部")->setChecked(c.replaceAll);
    check("选择框矫正换行")->setChecked(c.correct);
    SetReplacementInputs(c.text, c.expressions, c.replacements);
    press("标签替换");
    EXPECT_EQ(result(), c.result);
  }
  // An empty expression box leaves the result as it was.
  SetReplacementInputs("new", "", "");
  press("标签替换");
  // Still the date case's result from the last run above.
  EXPECT_EQ(result(), "01/05/2024 $ 2024-05-01 $9");
}

TEST_F(Window, AutoExecuteRunsTheTabOfTheEditedBoxOrClickedOption) {
  auto* tabs = s.at<QTabWidget>("选择夹");
  tabs->setCurrentIndex(1);
  // 自动执行 is still ticked here, so setting the boxes from code starts a run.
  SetReplacementInputs("abc", "b", "X");
  test::Settle();
  EXPECT_EQ(result(), "aXc") << "program edits re-run too";
  box("编辑框提取文本")->setText("1 2");
  box("编辑框提取表达式")->setText("\\d");
  test::Settle();
  // "\\d" finds two digits in "1 2". The extraction ran although tab 1 was current, because the
  // edited boxes belong to the extraction.
  EXPECT_EQ(s.at<ListView>("提取结果")->list()->rows(), 2);

  // With the box unticked an option click only toggles.
  check("选择框自动执行")->setChecked(false);
  box("编辑框替换文本")->setText("bbb");
  test::Settle();
  EXPECT_EQ(result(), "aXc");
  QTest::mouseClick(check("选择框单行模式"), Qt::LeftButton);
  EXPECT_TRUE(check("选择框单行模式")->isChecked());
  EXPECT_EQ(result(), "aXc");
  // Ticking "自动执行" runs at once, on the current tab.
  QTest::mouseClick(check("选择框自动执行"), Qt::LeftButton);
  test::WaitForRuns();
  // b→X on "bbb" replaces all three.
  EXPECT_EQ(result(), "XXX");
  tabs->setCurrentIndex(0);
  // Signals are blocked so the new text starts no run by itself; the option click below must be
  // what runs the extraction and yields three rows.
  box("编辑框提取文本")->blockSignals(true);
  box("编辑框提取文本")->setText("1 2 3");
  box("编辑框提取文本")->blockSignals(false);
  QTest::mouseClick(check("选择框单行模式"), Qt::LeftButton);
  test::WaitForRuns();
  EXPECT_EQ(s.at<ListView>("提取结果")->list()->rows(), 3);
}

TEST_F(Window, PasteAndClearLabelsAreOrdinaryEdits) {
  s.at<QTabWidget>("选择夹")->setCurrentIndex(0);
  box("编辑框提取表达式")->setText("\\d+");
  SetClipboardText(PT("7 88 999"));
  press("标签10");
  test::Settle();
  EXPECT_EQ(box("编辑框提取文本")->text(), "7 88 999");
  // "\\d+" finds 7, 88 and 999.
  EXPECT_EQ(s.at<ListView>("提取结果")->list()->rows(), 3) << "the paste started an extraction";
  QGuiApplication::clipboard()->clear();
  press("标签8");
  EXPECT_EQ(box("编辑框提取表达式")->text(), "") << "an empty clipboard empties the box";
  box("编辑框替换表达式")->setText("x");
  press("标签24");
  EXPECT_EQ(box("编辑框替换表达式")->text(), "");
}

TEST_F(Window, PastingTwentyMegabytesWithAutoExecuteKeepsEveryByte) {
  s.at<QTabWidget>("选择夹")->setCurrentIndex(1);
  box("编辑框匹配表达式")->setText("b+");
  box("编辑框替换表达式")->setText("-");
  std::string big, expected;
  // Under valgrind only as many lines as make the box show the text in part.
  const auto enough = [&](size_t lines) {
    // Under valgrind the loop stops once it passes the box's line limit; otherwise it stops at
    // 20,000,000 bytes.
    return test::UnderValgrind() ? lines > TextBox::kLineLimit : big.size() >= 20'000'000;
  };
  for (size_t i = 0; !enough(i); ++i) {
    const std::string head = PT("行") + std::to_string(i);
    big += head + " abb\r\n";
    expected += head + " a-\r\n";
  }
  SetClipboardText(big);
  press("标签20");
  test::Settle();
  // The box shows the text only in part, yet text() must still return all of it.
  EXPECT_TRUE(box("编辑框替换文本")->isPreview());
  // Compared whole: a failed comparison of 20 MB texts would make the test framework diff them.
  EXPECT_TRUE(box("编辑框替换文本")->text() == big);
  // b+ turns each "abb" into "a-".
  EXPECT_TRUE(box("编辑框替换结果")->text() == expected);
}

TEST_F(Window, CopyLabelsCopyTheirBoxAndShowFeedbackForASecond) {
  // Six bytes with an LF, a lone CR and a final high byte; the copy label must put them on the
  // clipboard unchanged.
  const std::string exact = std::string("a\nb\rc\xFF", 6);
  box("编辑框替换结果")->setText(exact);
  Label* label = s.at<Label>("标签18");
  QElapsedTimer t;
  t.start();
  press("标签18");
  EXPECT_EQ(ClipboardText(), exact);
  EXPECT_EQ(ToUtf8(label->caption()), "已复制");
  // A second copy half-way through starts the second anew. Only lower bounds: a busy
  // machine can make the feedback last longer, never shorter.
  ASSERT_TRUE(test::WaitUntil([&] { return t.elapsed() >= 500; }));
  const qint64 second = t.elapsed();
  press("标签18");
  ASSERT_TRUE(test::WaitUntil([&] { return ToUtf8(label->caption()) == "复制"; }));
  // Measured from the second press, so the feedback must have restarted rather than ended one
  // second after the first.
  EXPECT_GE(t.elapsed() - second, 1000);
}

TEST_F(Window, CopyResultRowsRendersEveryRowThroughTheTemplate) {
  check("选择框自动执行")->setChecked(false);
  struct Case {
    const char* text;
    const char* expressions;
    const char* tmpl;
    const char* copied;
  } cases[] = {
      {"a1 b2 c3", "[a-z]\\d", "#0", "a1\nb2\nc3"},  // on the clipboard each CR LF is LF
      {"a1 b2", "([a-z])(\\d)", "##\t#2", "1\t1\n2\t2"},
      {"x1 y2", "\\d<#zk#>[a-z](\\d)", "#1", "1\n2"},  // first expression's rows render empty at the start
      {"x1 y2", "[a-z](\\d)<#zk#>\\d", "#1", "1\n2\n\n"},
      {"p\r\nq r\rs", "p\\r\\nq|r\\rs", "#0", "p\nq\nr\rs"},  // in cells too; a lone CR stays
      {"a1", "\\d", "#5 #-1", "#5 1"},
      {"a1", "\\d", "", ""},
      {"zzz", "\\d", "#0", ""},
  };
  // In the template, ## is the row number, #0 the whole match and #1, #2 the groups; "a1 b2" with
  // "##\t#2" gives "1\t1" and "2\t2".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expressions);
    box("编辑框提取文本")->setText(PT(c.text));
    box("编辑框提取表达式")->setText(PT(c.expressions));
    press("标签提取");
    SetTag(s.at<Label>("标签19"), PT(c.tmpl));
    s.main()->CopyResultRows();
    EXPECT_EQ(ToUtf8(ClipboardText()), c.copied);
  }
}

TEST_F(Window, TemplateDialogConfirmsOrKeepsTheTemplate) {
  Label* format = s.at<Label>("标签19");
  struct Case {
    const char* body;  // nullptr: cancel
    const char* tag;
  } cases[] = {{"##\t#1", "##\t#1"}, {nullptr, "##\t#1"}, {"", ""}};
  for (const Case& c : cases) {
    std::string prompt;
    // Queued before the press: the checks after the press rely on the modal dialog having been
    // answered and closed from inside its own event loop.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      prompt = ToUtf8(Control<TextBox>(dialog, "编辑框提示")->text());
      // The dialog opens holding the current template.
      EXPECT_EQ(ToUtf8(Control<TextBox>(dialog, "编辑框正文")->text()), ToUtf8(Tag(format)));
      if (c.body) {
        Control<TextBox>(dialog, "编辑框正文")->setText(PT(c.body));
        Control<QAbstractButton>(dialog, "按钮确定")->click();
      } else {
        Control<QAbstractButton>(dialog, "按钮取消")->click();
      }
    });
    QTest::mousePress(format, Qt::LeftButton);
    EXPECT_EQ(ToUtf8(Tag(format)), c.tag);
    // rfind from position 0 returns 0 only when the prompt starts with this text.
    EXPECT_EQ(prompt.rfind("请输入要复制的列：## 序号列，#0 提取文本列", 0), 0u) << prompt;
  }
}

}  // namespace
}  // namespace zk
