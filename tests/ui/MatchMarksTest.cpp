#include <QCheckBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "core/PieceSearch.h"
#include "core/RegexEngine.h"
#include "session/LineIndex.h"
#include "session/MatchOffsets.h"
#include "tests/TimingGoals.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MatchMarks.h"

namespace zk {
namespace {

double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Mark {
  int from, to, group;
  bool operator==(const Mark&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Mark& m) {
  return out << "[" << m.from << "," << m.to << ")g" << m.group;
}

struct Marking : ::testing::Test {
  test::Started s;
  TextBox* sample = s.at<TextBox>("编辑框提取文本");
  ListView* view = s.at<ListView>("提取结果");

  void SetUp() override {
    s.at<QCheckBox>("选择框自动执行")->setChecked(false);
    s.window()->show();
  }
  void Run(const std::string& text, const char* expression) {
    sample->setText(text);
    s.at<TextBox>("编辑框提取表达式")->setText(PT(expression));
    QTest::mousePress(s.at<Label>("标签提取"), Qt::LeftButton);
    test::WaitForRuns();
  }
  MatchMarks* marks() const { return MatchMarks::Of(sample); }
  std::vector<Mark> Marks() const {
    std::vector<Mark> out;
    for (const MatchMarks::Shown& m : marks()->shown()) out.push_back({m.from, m.to, m.group});
    return out;
  }
};

TEST_F(Marking, ColoursEachMatchAndItsGroupsAcrossLineBreaksAndWideCharacters) {
  // CR LF is one position in the box; the emoji two.
  Run(PT("ab12 cd34\r\nxy56 😀z78\rq") + "\xFF" + "9", "([a-z]+)(\\d+)");
  const std::vector<Mark> expected = {
      {0, 4, 0},   {0, 2, 1},   {2, 4, 2},   {5, 9, 0},   {5, 7, 1},   {7, 9, 2},   {10, 14, 0},
      {10, 12, 1}, {12, 14, 2}, {17, 20, 0}, {17, 18, 1}, {18, 20, 2},
  };
  EXPECT_EQ(Marks(), expected);
  // The title of each group column wears its group's colour.
  const ListModel* table = view->list();
  for (int c = 1; c < table->columns(); ++c)
    EXPECT_EQ(table->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), MatchColor(c - 1)) << c;

  // A byte that is no character stays one position, also after a break of its own.
  Run(PT("ab12 cd34\r\nxy56 😀z78\rq") + "\xFF" + "9", "q.(\\d)");
  EXPECT_EQ(Marks(), (std::vector<Mark>{{21, 24, 0}, {23, 24, 1}}));

  // Editing the text takes the marks away until the next run, once the edit is done.
  sample->textCursor().insertText(QStringLiteral("x"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Marks().empty());
}

TEST_F(Marking, RowsOfEveryExpressionSelectTheirMatchInTheText) {
  Run(PT("one 22 three 4444"), "\\d+<#zk#>[a-z]+");
  ASSERT_EQ(view->list()->rows(), 4);
  struct Case {
    int row;
    const char* selected;
  } cases[] = {{0, "22"}, {1, "4444"}, {2, "one"}, {3, "three"}};
  for (const Case& c : cases) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(c.row, 1)).center());
    EXPECT_EQ(ToUtf8(FromQString(sample->textCursor().selectedText())), c.selected) << c.row;
  }
}

TEST_F(Marking, OnlyTheVisiblePartIsComputedAndScrollingFollows) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
  Run(text, "\\d+");
  ASSERT_EQ(view->list()->rows(), 100000);
  const int lines = sample->viewport()->height() / sample->fontMetrics().lineSpacing() + 2;
  EXPECT_GT(marks()->shownMarks(), 0);
  EXPECT_LE(marks()->examinedMatches(), lines + 2);
  EXPECT_EQ(Marks().front(), (Mark{5, 6, 0}));

  sample->verticalScrollBar()->setValue(sample->verticalScrollBar()->maximum());
  EXPECT_LE(marks()->examinedMatches(), lines + 2);
  const std::vector<Mark> bottom = Marks();
  ASSERT_FALSE(bottom.empty());
  const QTextBlock last = sample->document()->lastBlock().previous();
  EXPECT_EQ(bottom.back(), (Mark{last.position() + 5, last.position() + 10, 0})) << "line 99999";

  // The row of a match far away scrolls the box there.
  sample->verticalScrollBar()->setValue(0);
  view->setCurrentIndex(view->model()->index(50000, 1));
  EXPECT_EQ(FromQString(sample->textCursor().selectedText()), "50000");
  EXPECT_GT(sample->verticalScrollBar()->value(), 0);
  bool shown = false;
  for (const Mark& m : Marks()) shown = shown || m.from == sample->textCursor().selectionStart();
  EXPECT_TRUE(shown) << sample->textCursor().selectionStart() << " " << Marks().front() << " " << Marks().back()
                     << " " << sample->verticalScrollBar()->value();
}

TEST_F(Marking, MarksNothingWhereTheBoxShowsAnotherTextThanTheOneSearched) {
  // The correction turns "[#rn#]" into a line break: the searched text is not the one shown.
  s.at<QCheckBox>("选择框矫正换行")->setChecked(true);
  Run(PT("a1[#rn#]b2"), "\\d");
  EXPECT_EQ(view->list()->rows(), 2);
  EXPECT_TRUE(Marks().empty());
  EXPECT_FALSE(marks()->SelectRow(0));
  // Only the forms of the breaks changed: the same lines are shown.
  Run(PT("a1\rb2\nc3"), "\\d");
  EXPECT_EQ(Marks(), (std::vector<Mark>{{1, 2, 0}, {4, 5, 0}, {7, 8, 0}}));
  s.at<QCheckBox>("选择框矫正换行")->setChecked(false);
  // A box that shows only the start of its text.
  Run(std::string(TextBox::kLongLineLimit + 10, 'a') + "1", "a+");
  ASSERT_TRUE(sample->isPreview());
  EXPECT_EQ(view->list()->rows(), 1);
  EXPECT_TRUE(Marks().empty());
}

TEST_F(Marking, TheReplacementSampleShowsWhatTheFirstStepMatches) {
  TextBox* text = s.at<TextBox>("编辑框替换文本");
  text->setText(PT("a1 b22 c3"));
  s.at<TextBox>("编辑框匹配表达式")->setText(PT("<#zk#>[a-z](\\d+)<#zk#>\\d"));
  s.at<TextBox>("编辑框替换表达式")->setText(PT("<#zk#>x<#zk#>y"));
  QTest::mousePress(s.at<Label>("标签替换"), Qt::LeftButton);
  test::WaitForRuns();
  EXPECT_EQ(ToUtf8(s.at<TextBox>("编辑框替换结果")->text()), "x x x");
  std::vector<Mark> marks;
  for (const MatchMarks::Shown& m : MatchMarks::Of(text)->shown()) marks.push_back({m.from, m.to, m.group});
  EXPECT_EQ(marks, (std::vector<Mark>{{0, 2, 0}, {1, 2, 1}, {3, 6, 0}, {4, 6, 1}, {7, 9, 0}, {8, 9, 1}}));
}

// Setting a marked box's whole text (粘贴, 清空) while marks are shown: the marks go with
// the edit, and nothing the document still walks is freed (a use after free inside Qt
// shows only under valgrind).
TEST_F(Marking, PasteAndClearOnMarkedSamplesAgainAndAgain) {
  TextBox* replaceSample = s.at<TextBox>("编辑框替换文本");
  s.at<TextBox>("编辑框匹配表达式")->setText(PT("[a-z](\\d+)"));
  s.at<TextBox>("编辑框替换表达式")->setText(PT("x"));
  const std::string text = PT("a1 b22\r\nc3 甲d4\r\n");
  for (bool autoRun : {false, true}) {
    s.at<QCheckBox>("选择框自动执行")->setChecked(autoRun);
    for (int round = 0; round < 3; ++round) {
      for (const char* paste : {"标签10", "标签20"}) {
        const bool extraction = std::string(paste) == "标签10";
        TextBox* box = extraction ? sample : replaceSample;
        s.at<QTabWidget>("选择夹")->setCurrentIndex(extraction ? 0 : 1);
        box->setText(text);
        s.at<TextBox>("编辑框提取表达式")->setText(PT("([a-z])(\\d+)"));
        QTest::mousePress(s.at<Label>(extraction ? "标签提取" : "标签替换"), Qt::LeftButton);
        test::WaitForRuns();
        QCoreApplication::processEvents();
        ASSERT_FALSE(MatchMarks::Of(box)->shown().empty()) << paste << " round " << round;
        SetClipboardText(text + PT("e5"));
        QTest::mousePress(s.at<Label>(paste), Qt::LeftButton);
        test::WaitForRuns();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), text + PT("e5"));
        QTest::mousePress(s.at<Label>(extraction ? "标签提取" : "标签替换"), Qt::LeftButton);
        test::WaitForRuns();
        QCoreApplication::processEvents();
        EXPECT_FALSE(MatchMarks::Of(box)->shown().empty()) << paste << " round " << round;
        QTest::mousePress(s.at<Label>(extraction ? "标签23" : "标签27"), Qt::LeftButton);
        test::WaitForRuns();
        QCoreApplication::processEvents();
        EXPECT_TRUE(box->text().empty());
        EXPECT_TRUE(MatchMarks::Of(box)->shown().empty()) << paste << " round " << round;
      }
    }
  }
  // And once more with the text set straight, as a restore would.
  s.at<QCheckBox>("选择框自动执行")->setChecked(false);
  sample->setText(text);
  s.at<QTabWidget>("选择夹")->setCurrentIndex(0);
  QTest::mousePress(s.at<Label>("标签提取"), Qt::LeftButton);
  test::WaitForRuns();
  sample->setText(PT("z9"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(marks()->shown().empty());
}

// A line of 200 KB with a match every three characters: marking and painting a screen
// of it cost a few milliseconds, as for short lines (they took seconds: the toolkit
// read the whole line for its direction at every cursor and every paint).
TEST_F(Marking, ALongLineWithManyMatchesIsMarkedAtOnce) {
  std::string line;
  while (line.size() < 200 * 1024) line += "12 ";
  const std::string text = line + "\r\nend";
  Run(text, "\\d+");
  ASSERT_EQ(view->list()->rows(), static_cast<int>(line.size() / 3));
  EXPECT_EQ(Marks().front(), (Mark{0, 2, 0}));
  // Timed in the window thread's own time, which other work on the machine does not
  // lengthen; the marks are laid again from the run's matches as the run keeps them.
  auto matches = std::make_shared<MatchOffsets>(0);
  RegexEngine engine;
  engine.Compile("\\d+");
  PieceSearch search(engine, [&](const PieceMatch& m) { matches->Add(m); });
  search.Feed(text);
  search.Finish();
  ASSERT_EQ(matches->Count(), view->list()->rows());
  const auto lines = std::make_shared<const LineIndex>(IndexLines(text));
  auto paint = [&] {
    const double start = ThreadMs();
    sample->viewport()->grab();
    return ThreadMs() - start;
  };
  paint();  // the line's first layout, which the box pays once whatever is marked
  const double start = ThreadMs();
  marks()->Set(lines, {{0, matches}});
  const double marking = ThreadMs() - start;
  const double painting = paint();
  sample->verticalScrollBar()->setValue(sample->verticalScrollBar()->maximum() / 2);
  const double scrolled = paint();
  EXPECT_GT(marks()->shownMarks(), 100);
  if (test::TimingAsserted()) {
    EXPECT_LT(marking, 10) << "ms to lay the marks of a screen";
    EXPECT_LT(painting, 20) << "ms to paint them";
    EXPECT_LT(scrolled, 20) << "ms to paint after a scroll";
  }
}

}  // namespace
}  // namespace zk
