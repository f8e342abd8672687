/*
 * Checks the step list that a replacement run with several expressions builds: one entry per
 * expression with its replaced count, plus entry 0 for the final result. Choosing a step shows the
 * text after that step in a read-only box laid over the result box, while the result box itself
 * keeps the final result. The Steps fixture unticks 自动执行 and selects tab 1. Only Run, which fills
 * the three boxes and presses 标签替换, then starts a replacement.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/ReplacementSteps.h"

namespace zk {
namespace {

struct Steps : ::testing::Test {
  test::Started s;
  void SetUp() override {
    s.at<QCheckBox>("选择框自动执行")->setChecked(false);
    s.window()->show();
    s.at<QTabWidget>("选择夹")->setCurrentIndex(1);
  }
  void Run(const char* text, const char* expressions, const char* replacements) {
    s.at<TextBox>("编辑框替换文本")->setText(PT(text));
    s.at<TextBox>("编辑框匹配表达式")->setText(PT(expressions));
    s.at<TextBox>("编辑框替换表达式")->setText(PT(replacements));
    QTest::mousePress(s.at<Label>("标签替换"), Qt::LeftButton);
    test::WaitForRuns();
  }
  QComboBox* list() const { return s.window()->findChild<QComboBox*>(kStepListName); }
  TextBox* stepText() const { return s.window()->findChild<TextBox*>(kStepTextName); }
  std::string result() const { return ToUtf8(s.at<TextBox>("编辑框替换结果")->text()); }
};

TEST_F(Steps, ListsEachStepWithItsCountAndShowsTheTextAfterIt) {
  // Worked through: a→x in three places gives "xxx bbb ccc", b+→y once gives "xxx y ccc", and
  // ([xc])→[$1] in six places wraps each x and c.
  Run("aaa bbb ccc", "a<#zk#>b+<#zk#>([xc])", "x<#zk#>y<#zk#>[$1]");
  ASSERT_NE(list(), nullptr);
  EXPECT_TRUE(list()->isVisible());
  ASSERT_EQ(list()->count(), 4);
  EXPECT_EQ(list()->itemText(1), QStringLiteral("第 1 步：a → x（替换 3 处）"));
  EXPECT_EQ(list()->itemText(2), QStringLiteral("第 2 步：b+ → y（替换 1 处）"));
  EXPECT_EQ(list()->itemText(3), QStringLiteral("第 3 步：([xc]) → [$1]（替换 6 处）"));
  EXPECT_TRUE(list()->toolTip().contains(list()->itemText(2)));
  const std::string final = "[x][x][x] y [c][c][c]";
  EXPECT_EQ(result(), final);

  const char* after[] = {"xxx bbb ccc", "xxx y ccc", "[x][x][x] y [c][c][c]"};
  for (int step = 1; step <= 3; ++step) {
    list()->activated(step);
    EXPECT_TRUE(stepText()->isVisible()) << step;
    EXPECT_TRUE(stepText()->isReadOnly());
    EXPECT_EQ(stepText()->geometry(), s.at<TextBox>("编辑框替换结果")->geometry());
    EXPECT_EQ(ToUtf8(stepText()->text()), after[step - 1]);
    EXPECT_EQ(result(), final) << "the result box keeps the final result";
  }
  // The copy label copies the final result while a step is shown.
  SetClipboardText("");
  QTest::mousePress(s.at<Label>("标签18"), Qt::LeftButton);
  test::WaitForRuns();
  EXPECT_EQ(ToUtf8(ClipboardText()), final);
  // Back to the final result.
  list()->activated(0);
  EXPECT_FALSE(stepText()->isVisible());
  EXPECT_EQ(list()->currentIndex(), 0);
}

TEST_F(Steps, ANewRunReplacesTheListAndCountsOnlyWhatWasReplaced) {
  Run("a a", "a<#zk#>b", "x<#zk#>y");
  list()->activated(1);
  // With this unticked, each expression replaces only its first match, so "a a" becomes "x a" and
  // zzz finds nothing.
  s.at<QCheckBox>("选择框替换全部")->setChecked(false);
  Run("a a", "a<#zk#>zzz", "x<#zk#>y");
  EXPECT_FALSE(stepText()->isVisible()) << "a new run shows its final result";
  // Two steps plus entry 0 for the final result.
  ASSERT_EQ(list()->count(), 3);
  EXPECT_EQ(list()->itemText(1), QStringLiteral("第 1 步：a → x（替换 1 处）"));
  EXPECT_EQ(list()->itemText(2), QStringLiteral("第 2 步：zzz → y（替换 0 处）"));
  list()->activated(2);
  EXPECT_EQ(ToUtf8(stepText()->text()), "x a");
}

}  // namespace
}  // namespace zk
