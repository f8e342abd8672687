/*
 * Drives the two batch labels of a started main window, with fake dialogs standing in for the file
 * chooser, the folder chooser and the yes/no questions. The fixture unticks ctl::选择框自动执行, writes
 * three small files under a folder with a non-ASCII name, and sets the extraction expression to
 * \d+. Press clicks a label and then blocks until both labels show their idle captions again. The
 * tests then read the result folders, the recorded dialog calls, the window title and the
 * JobRunner that both labels share. They cover a stop during a run, a press just as the last run's
 * thread ends, an empty choice and a broken expression.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/FileAccess.h"
#include "ui/ControlNames.h"
#include "ui/JobRunner.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

using test::Slurp;

// Binary mode keeps "\r\n" byte for byte. The temporary stream flushes and closes at the end of
// the statement, so the file is complete before the next line runs.
void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// By member order, fake is built before s and destroyed after it.
struct BatchLabels : ::testing::Test {
  test::WithFakeDialogs fake;
  test::Started s;
  // The input folder lies inside the started program's own temporary directory, under a Chinese
  // name, so every path the runs build carries non-ASCII characters.
  fs::path root = fs::path(s.dir.path().toStdString()) / "输入";
  Label* label(const char* name) const { return s.at<Label>(name); }
  void SetUp() override {
    s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false);
    fs::create_directories(root);
    // a.txt holds two numbers and ends in CRLF. b.TXT has an upper-case suffix for the case-blind
    // wildcard. c.htm is there to be left out by a *.txt filter.
    Put(root / "a.txt", "x1 y22\r\n");
    Put(root / "b.TXT", "z333");
    Put(root / "c.htm", "w4");
    // With \d+, a.txt yields the lines "1" and "22" and b.TXT yields "333", as the first test
    // expects.
    s.at<TextBox>(ctl::编辑框提取表达式)->setText(PT("\\d+"));
  }
  // Presses a batch label and waits until the run it starts is complete.
  void Press(const char* name, Qt::MouseButton button, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(label(name), button, keys);
    // Both captions are checked because a run started on one label can change the caption of the
    // other, as the 停止中.. case further down shows.
    ASSERT_TRUE(test::WaitUntil([this] {
      return ToUtf8(label(ctl::标签批量提取)->caption()) == "批量提取.." &&
             ToUtf8(label(ctl::标签批量替换)->caption()) == "批量替换..";
    }));
  }
};

TEST_F(BatchLabels, RightClickRunsOverChosenFilesAndAsksToOpenTheFolder) {
  fake.dialogs->files = {root / "a.txt", root / "b.TXT"};
  // A single answer is queued because only the completion question asks for one; kIdYes makes the
  // window show the output folder.
  fake.dialogs->answers = {kIdYes};
  Press(ctl::标签批量提取, Qt::RightButton);
  const fs::path out = root / "批量提取结果";
  // The output keeps each input file's name and its letter case, and every match goes on its own
  // CRLF-ended line.
  EXPECT_EQ(Slurp(out / "a.txt"), "1\r\n22\r\n");
  EXPECT_EQ(Slurp(out / "b.TXT"), "333\r\n");
  EXPECT_EQ(fake.dialogs->openTitle, "正则批量提取的文件：");
  EXPECT_EQ(fake.dialogs->openFilter,
            "文本文件|*.txt;*.ini|静态网页文件|*.htm;*.html|动态网页文件|*.asp;*.php;*.jsp|全部文件|*.*");
  ASSERT_EQ(fake.dialogs->messages.size(), 1u);
  EXPECT_EQ(fake.dialogs->messages[0].title, "信息：");
  EXPECT_EQ(fake.dialogs->messages[0].style, kMbYesNo | kMbTaskModal);
  // rfind with position 0 tests for a prefix. The folder path follows that prefix in the message
  // text.
  EXPECT_EQ(fake.dialogs->messages[0].text.rfind("批量提取完毕！文件输出在这个文件夹 >> \r\n", 0), 0u);
  EXPECT_EQ(fake.dialogs->foldersShown, std::vector<fs::path>{out});
  // The label's tag keeps the folder of the last run as program text.
  EXPECT_EQ(PathFromProgramText(Tag(label(ctl::标签批量提取))), root);
  EXPECT_EQ(ToUtf8(label(ctl::标签批量提取)->caption()), "批量提取..");
  // The window title, which shows progress during a run, is back to the normal title.
  EXPECT_EQ(FromQString(s.window()->windowTitle()), MainWindowTitle());
}

TEST_F(BatchLabels, LeftClickListsTheFolderInTheDialectOfTheKeys) {
  s.at<TextBox>(ctl::编辑框匹配表达式)->setText(PT("\\d"));
  s.at<TextBox>(ctl::编辑框替换表达式)->setText(PT("#"));
  s.at<LineBox>(ctl::编辑框过滤)->setText(PT("*.txt"));
  fake.dialogs->folder = root;
  // Two runs are made below, and each asks the completion question once; kIdNo shows no folder.
  fake.dialogs->answers = {kIdNo, kIdNo};
  const fs::path out = root / "批量替换结果";
  Press(ctl::标签批量替换, Qt::LeftButton);  // wildcard: letter case ignored
  // The match expression \d turns every digit into "#": "x1 y22" becomes "x# y##".
  EXPECT_EQ(Slurp(out / "a.txt"), "x# y##\r\n");
  EXPECT_EQ(Slurp(out / "b.TXT"), "z###");
  EXPECT_FALSE(fs::exists(out / "c.htm"));
  EXPECT_EQ(PathFromProgramText(Tag(label(ctl::标签批量替换))), root);
  EXPECT_TRUE(fake.dialogs->foldersShown.empty());

  // The output folder is cleared so that the check on a.txt after the second run tests only that
  // run.
  fs::remove_all(out);
  s.at<LineBox>(ctl::编辑框过滤)->setText(PT("*.htm"));
  Press(ctl::标签批量替换, Qt::LeftButton, Qt::ControlModifier);  // suffix mode
  EXPECT_EQ(Slurp(out / "c.htm"), "w#");
  EXPECT_FALSE(fs::exists(out / "a.txt"));
}

TEST_F(BatchLabels, AClickDuringTheRunStopsItAtOnceAndTheTitleShowsProgress) {
  // Five files n0.log to n4.log, each holding 3000 digits and then " 8 9". With \d as the
  // expression, each file gives thousands of matches, so the run lasts long enough to be clicked.
  for (char i = '0'; i < '5'; ++i) Put(root / (std::string("n") + i + ".log"), std::string(3000, '7') + " 8 9");
  s.at<LineBox>(ctl::编辑框过滤)->setText(PT("n*.log"));
  fake.dialogs->folder = root;
  fake.dialogs->answers = {kIdNo};
  s.at<TextBox>(ctl::编辑框提取表达式)->setText(PT("\\d"));
  std::string titleDuring, captionDuring;
  // The handler runs on the GUI thread when the run first changes the title. It records the title
  // and the caption at that moment, then presses the label, which during a run means stop.
  QObject::connect(s.window(), &QWidget::windowTitleChanged, s.window(), [&](const QString& title) {
    // Only the first title change acts, so only one stop click is sent.
    if (!titleDuring.empty()) return;
    titleDuring = ToUtf8(FromQString(title));
    captionDuring = ToUtf8(label(ctl::标签批量提取)->caption());
    // A click while the first file is being processed.
    QTest::mousePress(label(ctl::标签批量提取), Qt::LeftButton);
  });
  Press(ctl::标签批量提取, Qt::LeftButton);
  // The title counts all five files and names the one in progress.
  EXPECT_EQ(titleDuring, "总 5 个文件，正处理第 1 个文件：n0.log");
  EXPECT_EQ(captionDuring, "立即停止..");
  const fs::path out = root / "批量提取结果";
  EXPECT_FALSE(fs::exists(out / "n0.log"));  // the file under way is dropped, never left half written
  // No later file is processed once the stop is seen.
  EXPECT_FALSE(fs::exists(out / "n1.log"));
  EXPECT_EQ(fake.dialogs->messages.size(), 1u) << "the completion question comes after a stop too";
  EXPECT_EQ(ToUtf8(label(ctl::标签批量提取)->caption()), "批量提取..");
  EXPECT_TRUE(Runs().batchStopRequested) << "stays set until the next start";
}

// A run is over for the user with its last delivery (title, question, caption), a moment
// before its thread has ended. A press in that moment starts the next run; taken as a stop
// request for the ended one, it left "停止中.." on the other label for good.
TEST_F(BatchLabels, APressWhileTheLastRunsThreadEndsStartsTheNextRun) {
  // Only direct children are searched, and exactly one JobRunner must be found.
  const auto runners = s.window()->findChildren<JobRunner*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(runners.size(), 1) << "the runner both batch labels share";
  JobRunner* runner = runners[0];
  // The last run's thread, past its last delivery: it ends once told to stop.
  runner->Start(std::chrono::minutes(1), [](RunControl& control, const JobRunner::Deliver&) {
    while (!control.stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  fake.dialogs->files = {root / "a.txt"};
  fake.dialogs->answers = {kIdNo};
  QTest::mousePress(label(ctl::标签批量提取), Qt::RightButton);
  // Checked at once after the press: the other label must not show a stopping caption for the run
  // that has ended.
  ASSERT_EQ(ToUtf8(label(ctl::标签批量替换)->caption()), "批量替换..");
  ASSERT_TRUE(test::WaitUntil(
      [&] { return ToUtf8(label(ctl::标签批量提取)->caption()) == "批量提取.." && !runner->busy(); }));
  // The press did start a real extraction over a.txt, rather than only stopping the looping job.
  EXPECT_EQ(Slurp(root / "批量提取结果" / "a.txt"), "1\r\n22\r\n");
  EXPECT_EQ(fake.dialogs->messages.size(), 1u);
}

TEST_F(BatchLabels, NothingChosenMeansNoRunAndNoMessage) {
  // No files and no folder are queued in the fake dialogs, so both choosers return nothing.
  Press(ctl::标签批量提取, Qt::RightButton);
  Press(ctl::标签批量替换, Qt::LeftButton);
  EXPECT_TRUE(fake.dialogs->messages.empty());
  EXPECT_FALSE(fs::exists(root / "批量提取结果"));
  EXPECT_EQ(ToUtf8(label(ctl::标签批量替换)->caption()), "批量替换..");
}

// A broken expression stops the batch before its first file, with a notice naming it.
TEST_F(BatchLabels, ABrokenExpressionStopsTheBatchBeforeTheFirstFile) {
  // <#zk#> divides the text into two expressions; the second one, "a(b", leaves its group
  // unclosed.
  s.at<TextBox>(ctl::编辑框提取表达式)->setText(PT("\\d+<#zk#>a(b"));
  fake.dialogs->files = {root / "a.txt"};
  Press(ctl::标签批量提取, Qt::RightButton);
  EXPECT_FALSE(fs::exists(root / "批量提取结果"));
  ASSERT_EQ(fake.dialogs->messages.size(), 1u);
  // A plain OK notice, unlike the Yes/No completion question.
  EXPECT_EQ(fake.dialogs->messages[0].style, kMbOk | kMbTaskModal);
  const std::string text = fake.dialogs->messages[0].text;
  // The notice names expression 2, quotes it, and gives the place after its third character.
  EXPECT_EQ(text.rfind("批量提取没有开始，表达式有错误：\r\n表达式2「a(b」第3字后：缺少右括号 )", 0), 0u) << text;
  EXPECT_TRUE(fake.dialogs->foldersShown.empty());
  EXPECT_EQ(ToUtf8(label(ctl::标签批量提取)->caption()), "批量提取..");
}

}  // namespace
}  // namespace zk
