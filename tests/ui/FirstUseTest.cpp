// What a first real use of the window found: runs that cannot finish, mistakes in
// expressions, pasting, nested replacements, small windows, the toolkit's own texts.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/TimingGoals.h"

#include "core/FileAccess.h"
#include "ui/ControlNames.h"
#include "ui/ReplacementSteps.h"
#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

struct FirstUse : ::testing::Test {
  test::Started s;
  TextBox* box(const char* name) const { return s.at<TextBox>(name); }
  Label* label(const char* name) const { return s.at<Label>(name); }
  void press(const char* name) const {
    QTest::mousePress(label(name), Qt::LeftButton);
    test::WaitForRuns();
  }
  void SetUp() override { s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false); }
  std::vector<std::string> column(int c) const {
    std::vector<std::string> out;
    for (const auto& row : test::Cells(s.at<ListView>(ctl::提取结果)->list())) out.push_back(row[c]);
    return out;
  }
};

const std::string kRunaway = std::string(38, 'a') + "!\r\nxyz 12-34";

// A search that hits the engine's limit is not "no match": what was found stays, the
// next expressions run, and the caption says which expression stopped where.
TEST_F(FirstUse, LimitHitIsToldBesideTheResultNotReadAsNoMatch) {
  box(ctl::编辑框提取文本)->setText(kRunaway);
  box(ctl::编辑框提取表达式)->setText(PT("(a+)+$|\\d+-\\d+<#zk#>\\d+"));
  press(ctl::标签提取);
  EXPECT_EQ(column(1), (std::vector<std::string>{"12", "34"}));
  Label* caption = label(ctl::标签3);
  EXPECT_EQ(ToUtf8(caption->caption()), "提取结果 - 提取数量:2,子文本数量:0");
  EXPECT_EQ(ToUtf8(caption->note()), "表达式1超出匹配上限，停在第1字");
  EXPECT_NE(caption->toolTip().indexOf(QU("第 1 个表达式")), -1);
  EXPECT_NE(caption->text().indexOf(QU("color:#d00000")), -1) << "shown in red";

  // The same on the replacement tab: the rest of the text stays as it was.
  box(ctl::编辑框替换文本)->setText(kRunaway);
  box(ctl::编辑框匹配表达式)->setText(PT("(a+)+$|\\d+-\\d+<#zk#>\\d"));
  box(ctl::编辑框替换表达式)->setText(PT("X<#zk#>#"));
  press(ctl::标签替换);
  EXPECT_EQ(box(ctl::编辑框替换结果)->text(), std::string(38, 'a') + "!\r\nxyz ##-##");
  EXPECT_EQ(ToUtf8(label(ctl::标签7)->note()), "表达式1超出匹配上限，停在第1字");
  EXPECT_EQ(ToUtf8(label(ctl::标签7)->caption()), "替换结果");
  // The caption and its note move over to make room for the step list, not under it.
  const QWidget* steps = s.window()->findChild<QComboBox*>(QU(kStepListName));
  ASSERT_TRUE(steps && !steps->isHidden());
  const Label* result = label(ctl::标签7);
  EXPECT_GE(result->x() + result->contentsRect().left(), steps->x() + steps->width());

  // A run without trouble clears the note.
  box(ctl::编辑框提取表达式)->setText(PT("\\d+"));
  press(ctl::标签提取);
  EXPECT_EQ(caption->note(), "");
  EXPECT_EQ(ToUtf8(caption->caption()), "提取结果 - 提取数量:2,子文本数量:0");
}

// A malformed expression stays silent in the table; the box shows the engine's words and where.
TEST_F(FirstUse, SyntaxErrorIsMarkedInTheExpressionBox) {
  box(ctl::编辑框提取文本)->setText(PT("ab cd"));
  TextBox* expressions = box(ctl::编辑框提取表达式);
  expressions->setText(PT("[a-z]+<#zk#>c(d"));
  press(ctl::标签提取);
  EXPECT_EQ(column(1), (std::vector<std::string>{"ab", "cd"}));
  const std::string problem = ToUtf8(expressions->problem());
  EXPECT_NE(problem.find("第 2 个表达式有误（第 4 个字符处）"), std::string::npos) << problem;
  EXPECT_NE(problem.find("missing closing parenthesis"), std::string::npos) << problem;
  // Not "no match": the caption says which expression went wrong where, in Chinese.
  Label* caption = label(ctl::标签3);
  EXPECT_EQ(ToUtf8(caption->note()), "表达式2第3字后：缺少右括号 )");
  EXPECT_NE(caption->toolTip().indexOf(QU("missing closing parenthesis")), -1);
  ASSERT_EQ(expressions->extraSelections().size(), 1);
  EXPECT_EQ(expressions->extraSelections()[0].cursor.selectionStart(), 14);  // the last character of the box
  EXPECT_FALSE(expressions->styleSheet().isEmpty());

  // The replacement tab tells of its match expressions the same way.
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  box(ctl::编辑框替换文本)->setText(PT("ab"));
  box(ctl::编辑框匹配表达式)->setText(PT("b<#zk#>*a"));
  box(ctl::编辑框替换表达式)->setText(PT("c<#zk#>d"));
  press(ctl::标签替换);
  EXPECT_EQ(ToUtf8(label(ctl::标签7)->note()), "表达式2开头：量词前面没有可以重复的内容");
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(0);

  expressions->setText(PT("[a-z]+<#zk#>c(d)"));
  press(ctl::标签提取);
  EXPECT_EQ(caption->note(), "");
  EXPECT_EQ(expressions->problem(), "");
  EXPECT_TRUE(expressions->extraSelections().isEmpty());
  EXPECT_TRUE(expressions->styleSheet().isEmpty());
}

// A whole search has a time budget, and the window works meanwhile: this one would take minutes.
TEST_F(FirstUse, RunawayRunEndsWithinItsBudgetAndKeepsTheWindowLive) {
  Runs().searchBudget = kWindowSearchBudget;
  box(ctl::编辑框提取文本)->setText(std::string(4200, 'a'));
  qint64 timerFiredAt = -1;
  QElapsedTimer clock;
  clock.start();
  QTimer::singleShot(100, [&] { timerFiredAt = clock.elapsed(); });
  s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(true);
  box(ctl::编辑框提取表达式)->setText(PT("(?:a|aa){1,22}X|."));  // auto-execute starts the run
  test::Settle();
  EXPECT_GE(timerFiredAt, 0);
  if (test::TimingAsserted()) {
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_LT(timerFiredAt, 1000);
  }
  EXPECT_NE(ToUtf8(label(ctl::标签3)->note()).find("表达式1超时"), std::string::npos);
}

// A replacement started while another one lets the window work is the one whose result stays.
TEST_F(FirstUse, NewestReplacementResultWins) {
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  box(ctl::编辑框替换文本)->setText(std::string(2000, 'a'));
  box(ctl::编辑框替换表达式)->setText("b");
  box(ctl::编辑框匹配表达式)->setText(PT("(?:a|aa){1,12}X|."));
  s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(true);
  bool typed = false;
  QTimer::singleShot(0, [&] {
    typed = true;
    box(ctl::编辑框替换表达式)->setText("z");  // runs a whole replacement inside the first one
  });
  press(ctl::标签替换);
  ASSERT_TRUE(typed) << "the first run ended before the second started";
  EXPECT_EQ(box(ctl::编辑框替换结果)->text(), std::string(2000, 'z'));
}

// The paste labels give the same bytes as Ctrl+V: line breaks as typed text has them.
TEST_F(FirstUse, PasteLabelAndCtrlVGiveTheSameBytes) {
  const struct {
    const char* clipboard;
    const char* expected;
  } cases[] = {{"a\nb", "a\r\nb"}, {"a\rb\r\n", "a\r\nb\r\n"}, {"甲\r\n乙", "甲\r\n乙"}};
  for (const auto& c : cases) {
    QGuiApplication::clipboard()->setText(QU(c.clipboard));
    TextBox* sample = box(ctl::编辑框提取文本);
    sample->setText({});
    press(ctl::标签10);
    const std::string byLabel = sample->text();
    sample->setText({});
    sample->setFocus();
    QTest::keyClick(sample, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(byLabel, PT(c.expected)) << c.clipboard;
    EXPECT_EQ(sample->text(), PT(c.expected)) << c.clipboard;
  }
}

TEST_F(FirstUse, EveryControlCarriesItsTagAndTheDesignTagWords) {
  for (const char* name : kMainWindowControls) {
    const QObject* control = s.window()->objectName() == QU(name) ? s.window()
                                                                    : s.window()->findChild<QObject*>(QU(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(control->property("tag").isValid()) << name;
  }
  EXPECT_EQ(ToUtf8(Tag(box(ctl::编辑框提取文本))), kTagBytes);
  EXPECT_EQ(ToUtf8(Tag(box(ctl::编辑框替换文本))), kTagBytes);
  EXPECT_EQ(ToUtf8(Tag(box(ctl::编辑框替换结果))), kTagNeverSave);
}

// However small the user makes it, every box keeps a line of text and no label covers another.
TEST_F(FirstUse, SmallestWindowKeepsEveryControlUsable) {
  s.window()->show();
  s.window()->resize(200, 150);
  QApplication::processEvents();
  EXPECT_LE(s.window()->width(), 960) << "room for two windows side by side";
  auto* tabs = s.at<QTabWidget>(ctl::选择夹);
  for (int tab : {0, 1}) {
    tabs->setCurrentIndex(tab);
    QApplication::processEvents();
    for (const char* name : {ctl::编辑框提取文本, ctl::编辑框提取表达式, ctl::编辑框替换文本, ctl::编辑框匹配表达式,
                             ctl::编辑框替换表达式, ctl::编辑框替换结果})
      EXPECT_GE(box(name)->height(), box(name)->minimumUsableHeight()) << name;
  }
  EXPECT_GE(s.at<QWidget>(ctl::提取结果)->height(), 40);
  const QWidget* format = s.at<QWidget>(ctl::标签19);
  EXPECT_GE(s.at<QWidget>(ctl::标签批量提取)->x(), format->x() + format->width());
  const QWidget* copy = s.at<QWidget>(ctl::标签18);
  EXPECT_GE(s.at<QWidget>(ctl::标签批量替换)->x(), copy->x() + copy->width());

  // Splitters can't squeeze a box below a line either.
  SplitterBar* bar = s.at<SplitterBar>(ctl::分隔条_提取1);
  EXPECT_GE(bar->minimumTop(), box(ctl::编辑框提取文本)->y() + box(ctl::编辑框提取文本)->minimumUsableHeight());
  EXPECT_LE(bar->maximumTop(), s.at<QWidget>(ctl::分隔条_提取2)->y());

  // And the header strip fills a wide window.
  s.window()->resize(1900, 800);
  QApplication::processEvents();
  const QLabel* header = s.at<QLabel>(ctl::图片框底座);
  EXPECT_EQ(header->width(), s.window()->width());
  EXPECT_TRUE(header->hasScaledContents());
}

TEST_F(FirstUse, ToolkitTextsAreChinese) {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  EXPECT_NE(box.button(QMessageBox::Yes)->text().indexOf(QU("是")), -1) << box.button(QMessageBox::Yes)->text().toStdString();
}

TEST(StartUp, SettingsPathThatIsAFolderStillStarts) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QU("Zelk·正则星盘.ini")));
  App app(dir.path().toStdString());
  ASSERT_NE(app.mainWindow(), nullptr);
  EXPECT_FALSE(app.settings().OwnsFile());
}

}  // namespace
}  // namespace zk
