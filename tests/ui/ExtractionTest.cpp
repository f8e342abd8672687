/*
 * UI tests of the extraction run. The fixture fills the sample and expression boxes, presses the
 * extraction label and waits for runs, then checks the result table's rows, column titles, caption
 * text and caption color. Expressions separated by "<#zk#>" each add their own numbered rows.
 * Group columns cover the expression with the most groups, and cells are left empty where an
 * expression has no such group. After each run the shared Runs() flags must show no run in
 * progress and no pending restart.
 */
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/TimingGoals.h"

#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

struct Extraction : ::testing::Test {
  test::Started s;
  TextBox* sample = s.at<TextBox>("编辑框提取文本");
  TextBox* expressions = s.at<TextBox>("编辑框提取表达式");
  ListView* view = s.at<ListView>("提取结果");
  ListModel* table = view->list();
  Label* caption = s.at<Label>("标签3");

  // With auto-run off, setting the boxes' text starts nothing; only Run does.
  void SetUp() override { s.at<QCheckBox>("选择框自动执行")->setChecked(false); }

  void Run(const char* text, const char* expression) {
    sample->setText(PT(text));
    expressions->setText(PT(expression));
    // Pressing the label starts an extraction, and WaitForRuns returns once it is done.
    QTest::mousePress(s.at<Label>("标签提取"), Qt::LeftButton);
    test::WaitForRuns();
  }
  std::string Caption() const { return ToUtf8(caption->caption()); }
};

TEST_F(Extraction, FillsRowsPerExpressionWithGroupsAndCaption) {
  struct Case {
    const char* text;
    const char* expressions;
    Rows rows;
    Strings titles;
    const char* caption;
    unsigned color;
  } cases[] = {
      {"12 ab", "(\\d)(\\d)<#zk#>[a-z]+", {{"1", "12", "1", "2"}, {"1", "ab", "", ""}},
       {"序号", "提取文本", "子文本 (1)", "子文本 (2)"}, "提取结果 - 提取数量:2,子文本数量:0", 0},
      {"a1b2c3", "\\d", {{"1", "1"}, {"2", "2"}, {"3", "3"}}, {"序号", "提取文本"},
       "提取结果 - 提取数量:3,子文本数量:0", 0},
      {"xyz", "(a)(b)(c)", {}, {"序号", "提取文本"}, "提取结果 - 完全没有匹配项目", 255},
      // Trailing bars are dropped before matching, so "b|" does not match the empty string.
      {"abc", "b||", {{"1", "b"}}, {"序号", "提取文本"}, "提取结果 - 提取数量:1,子文本数量:0", 0},
      // A group that took no part leaves its cell empty.
      {"b", "(a)|(b)", {{"1", "b", "", "b"}}, {"序号", "提取文本", "子文本 (1)", "子文本 (2)"},
       "提取结果 - 提取数量:1,子文本数量:2", 0},
      {"正则表达式", "(.)(.)", {{"1", "正则", "正", "则"}, {"2", "表达", "表", "达"}},
       {"序号", "提取文本", "子文本 (1)", "子文本 (2)"}, "提取结果 - 提取数量:2,子文本数量:2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expressions);
    Run(c.text, c.expressions);
    EXPECT_EQ(test::Cells(table), c.rows);
    EXPECT_EQ(test::Titles(table), c.titles);
    EXPECT_EQ(Caption(), c.caption);
    EXPECT_EQ(caption->textColor(), c.color);
    EXPECT_EQ(table->rowCount(), static_cast<int>(c.rows.size())) << "the view shows every row";
    EXPECT_FALSE(Runs().extractionRunning);
  }
}

// A named group's title keeps its text and shows the name after it, with the name as tooltip.
TEST_F(Extraction, NamedGroupsShowTheirNameAfterTheTitle) {
  // Group 1 is named "年" in the first expression and "年份" in the second; group 2 is named only in
  // the second.
  Run("2024-05 x", "(?<年>\\d{4})-(\\d+)<#zk#>(?<年份>\\d{4})|(?<字>x)");
  EXPECT_EQ(test::Titles(table), (Strings{"序号", "提取文本", "子文本 (1)", "子文本 (2)"}));
  std::vector<std::string> notes, tips;
  for (int c = 0; c < table->columns(); ++c) {
    notes.push_back(table->headerData(c, Qt::Horizontal, ListModel::kTitleNoteRole).toString().toStdString());
    tips.push_back(table->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().toStdString());
  }
  // Group 1 is named by both expressions: the last one's name wins; group 2 by the second only.
  EXPECT_EQ(notes, (Strings{"", "", "年份", "字"}));
  EXPECT_EQ(tips[3], "组名：字");
  const auto* header = dynamic_cast<const TitleHeader*>(view->horizontalHeader());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->shownText(2).toStdString(), "子文本 (1) 年份") << "drawn after the title";
  // The column must be at least as wide as the title and name drawn together.
  EXPECT_GE(view->columnWidth(2), header->fontMetrics().horizontalAdvance(header->shownText(2))) << "and fitted to it";
  Run("5", "(\\d)");
  EXPECT_EQ(table->titleNote(2), "") << "a new run forgets the names";
}

TEST_F(Extraction, RequestsThatChangeNothingOrOnlyEmptyTheTable) {
  Run("12", "(\\d)");
  const Rows before = test::Cells(table);
  // An empty box: nothing changes.
  Run("34", "");
  EXPECT_EQ(test::Cells(table), before);
  // This caption, from the run before, is kept.
  EXPECT_EQ(Caption(), "提取结果 - 提取数量:2,子文本数量:1");
  // Only bars or separators: the table empties, the caption stays.
  for (const char* only : {"|||", "<#zk#><#zk#>"}) {
    Run("34", only);
    EXPECT_TRUE(test::Cells(table).empty()) << only;
    EXPECT_EQ(test::Titles(table), (Strings{"序号", "提取文本"}));
    EXPECT_EQ(Caption(), "提取结果 - 提取数量:2,子文本数量:1");
  }
}

TEST_F(Extraction, DoesNothingBeforeTheWindowIsReady) {
  // While MainWindowReady is false a request is ignored, so the table keeps its initial three
  // titles and the caption its initial text.
  Runs().MainWindowReady = false;
  Run("1", "\\d");
  Runs().MainWindowReady = true;
  EXPECT_EQ(test::Titles(table), (Strings{"序号", "提取文本", "子文本"}));
  EXPECT_EQ(Caption(), "提取结果");
}

TEST_F(Extraction, CorrectLineBreaksFeedsCrLfToTheExpressions) {
  s.at<QCheckBox>("选择框矫正换行")->setChecked(true);
  // Each lone LF and lone CR becomes CRLF, so "\r\n" matches twice.
  Run("a\nb\rc", "\\r\\n");
  EXPECT_EQ(table->rows(), 2);
}

// An unclosed group, a nested quantifier that can backtrack at length, bytes that are not valid
// text with a zero inside (length 6 keeps it), and an invalid named-group form.
TEST_F(Extraction, BadInputNeitherCrashesNorHangs) {
  struct Case {
    std::string text;
    std::string expression;
  } cases[] = {
      {"abc", "(unclosed"},
      {std::string(40, 'a') + "!", "(a+)+$"},
      {std::string("\xFF\xFE\x80\x00zz", 6), "z"},
      {"x", "(?<a-b>x)"},
  };
  for (const Case& c : cases) {
    sample->setText(c.text);
    expressions->setText(c.expression);
    QElapsedTimer t;
    t.start();
    // Starts the run directly rather than through the label.
    s.main()->RunExtraction();
    test::WaitForRuns();
    if (test::TimingAsserted()) {
      EXPECT_LT(t.elapsed(), 5000) << c.expression;
    }
    EXPECT_FALSE(Runs().extractionRunning);
  }
  // The last case leaves the no-match caption.
  EXPECT_EQ(Caption(), "提取结果 - 完全没有匹配项目");
  // Invalid bytes before the letters do not stop "zz" from being found.
  sample->setText(std::string("\x80\xFFzz", 4));
  expressions->setText("z+");
  s.main()->RunExtraction();
  test::WaitForRuns();
  EXPECT_EQ(test::Cells(table), (Rows{{"1", "zz"}}));
}

TEST_F(Extraction, ARequestDuringARunHandsOverToAFreshRun) {
  std::string big;
  // 200000 copies of "7 " keep the first run busy long enough for the timer to fire.
  for (int i = 0; i < 200000; ++i) big += "7 ";
  sample->setText(big);
  expressions->setText("\\d");
  // While the first run fills its table, the user types a new sample.
  bool handedOver = false;
  // The zero timer fires once the event loop runs, which the first run must allow while it fills
  // its table. The request made then must be recorded as a restart.
  QTimer::singleShot(0, [&] {
    sample->setText("1 2 3");
    s.main()->RunExtraction();
    handedOver = Runs().restartRequested;
  });
  s.main()->RunExtraction();
  test::WaitForRuns();
  EXPECT_TRUE(handedOver);
  // Only the second sample's rows remain, and both flags are cleared afterwards.
  EXPECT_EQ(test::Cells(table), (Rows{{"1", "1"}, {"2", "2"}, {"3", "3"}}));
  EXPECT_FALSE(Runs().extractionRunning);
  EXPECT_FALSE(Runs().restartRequested);
}

TEST_F(Extraction, ColumnsFitTheirContentOnlyWhenACellIsLongerThanTheTitle) {
  // "序号" is four bytes: row numbers up to 9999 fit under it.
  Run("ab", "(a)");
  // setColumnWidthCode(-2) leaves the number column at the width the run gave it but makes the
  // match column narrower, so only the 300-character match column was widened for its content.
  const int numberWidth = view->columnWidth(0);
  view->setColumnWidthCode(0, -2);
  EXPECT_EQ(view->columnWidth(0), numberWidth) << "the number column is sized to its title";
  Run(std::string(300, 'x').c_str(), "x+");
  const int content = view->columnWidth(1);
  view->setColumnWidthCode(1, -2);
  EXPECT_GT(content, view->columnWidth(1)) << "the match column is sized to its content";
}

}  // namespace
}  // namespace zk
