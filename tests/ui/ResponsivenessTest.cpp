// The window keeps working while a large run goes on, and shows that one is going on.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "tests/TimingGoals.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControlNames.h"

namespace zk {
namespace {

constexpr double kLongestStretchMs = 16;


// The longest stretches, in milliseconds, in which the window processed no events while
// `action` and the runs it started went on: on the clock, and in the window thread's own
// time, which a busy machine that lets other threads run meanwhile does not lengthen.
struct Stretch {
  double wall = 0;
  double thread = 0;
};

double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <class Action>
Stretch LongestStretchWithoutEvents(Action action) {
  QElapsedTimer clock;
  double lastWall = 0, lastThread = ThreadMs();
  Stretch longest;
  auto beat = [&] {
    const double wall = clock.nsecsElapsed() / 1e6, thread = ThreadMs();
    longest.wall = std::max(longest.wall, wall - lastWall);
    longest.thread = std::max(longest.thread, thread - lastThread);
    lastWall = wall;
    lastThread = thread;
  };
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, beat);
  clock.start();
  timer.start();
  action();
  test::WaitForRuns();
  beat();
  return longest;
}

// A run measured up to three times: a machine shared with other work can hold the window's
// thread up now and then, while a handler that takes too long does so every time.
template <class Measure>
Stretch Best(Measure measure) {
  Stretch best = measure();
  for (int i = 1; i < 3 && test::TimingAsserted() && best.thread >= kLongestStretchMs; ++i) {
    const Stretch next = measure();
    if (next.thread < best.thread) best = next;
  }
  return best;
}

void Report(const char* run, Stretch longest) {
  std::printf("%s: longest stretch without events %.1f ms (%.1f ms of the window's thread)\n", run, longest.wall,
              longest.thread);
  if (test::TimingAsserted()) {
    EXPECT_LT(longest.thread, kLongestStretchMs) << run;
  }
}

// Three matches of "\d" a line. Under valgrind, where the stretches are not measured,
// a tenth of it still arrives in many blocks and is shown in many pieces.
int SampleLines() { return test::UnderValgrind() ? 10'000 : 100'000; }

std::string LargeSample() {
  std::string sample;
  for (int i = 0; i < SampleLines(); ++i) sample += "a1 b2 c3\r\n";
  return sample;
}

struct Responsiveness : ::testing::Test {
  test::WithFakeDialogs fake;
  test::Started s;
  void Press(const char* name) { QTest::mousePress(s.at<Label>(name), Qt::LeftButton); }
};

TEST_F(Responsiveness, AnExtractionOfAPastedSampleLeavesTheWindowWorkingAndShowsTheBusyCursor) {
  s.at<TextBox>(ctl::编辑框提取表达式)->setText("\\d");
  test::Settle();
  SetClipboardText(LargeSample());
  Press(ctl::标签10);  // paste; "自动执行" runs the extraction
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "busy from the edit on";
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  test::Settle();
  EXPECT_EQ(s.at<ListView>(ctl::提取结果)->list()->rows(), 3 * SampleLines());
  // Once more with the pasted sample laid out: the run alone.
  const Stretch longest = Best([&] {
    return LongestStretchWithoutEvents([&] {
      Press(ctl::标签提取);
      EXPECT_NE(QApplication::overrideCursor(), nullptr) << "busy from the press on";
    });
  });
  EXPECT_EQ(s.at<ListView>(ctl::提取结果)->list()->rows(), 3 * SampleLines());
  EXPECT_EQ(ToUtf8(s.at<Label>(ctl::标签3)->caption()),
            "提取结果 - 提取数量:" + std::to_string(3 * SampleLines()) + ",子文本数量:0");
  Report("extraction", longest);
}

TEST_F(Responsiveness, AReplacementLeavesTheWindowWorkingAndTheNewestResultWins) {
  s.at<QTabWidget>(ctl::选择夹)->setCurrentIndex(1);
  s.at<QCheckBox>(ctl::选择框自动执行)->setChecked(false);
  s.at<TextBox>(ctl::编辑框替换文本)->setText(LargeSample());
  s.at<TextBox>(ctl::编辑框匹配表达式)->setText("\\d");
  s.at<TextBox>(ctl::编辑框替换表达式)->setText("#");
  test::Settle();  // the sample laid out: the run alone is measured
  std::string expected;
  for (int i = 0; i < SampleLines(); ++i) expected += "a11 b22 c33\r\n";
  const Stretch longest = Best([&] {
    s.at<TextBox>(ctl::编辑框替换表达式)->setText("#");
    const Stretch measured = LongestStretchWithoutEvents([&] {
      Press(ctl::标签替换);
      EXPECT_NE(QApplication::overrideCursor(), nullptr) << "busy from the press on";
      // A newer request while the first one works: its result is the one shown.
      s.at<TextBox>(ctl::编辑框替换表达式)->setText("$0$0");
      Press(ctl::标签替换);
    });
    EXPECT_TRUE(s.at<TextBox>(ctl::编辑框替换结果)->text() == expected);
    return measured;
  });
  Report("replacement", longest);
}

TEST_F(Responsiveness, ABatchRunLeavesTheWindowWorkingAndShowsItsStopLabelUntilComplete) {
  const std::filesystem::path root = std::filesystem::path(s.dir.path().toStdString()) / "in";
  std::filesystem::create_directories(root);
  const std::string sample = LargeSample();
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root / name, std::ios::binary) << sample;
  s.at<TextBox>(ctl::编辑框提取表达式)->setText("\\d");
  fake.dialogs->folder = root;
  Label* label = s.at<Label>(ctl::标签批量提取);
  const Stretch longest = Best([&] {
    fake.dialogs->answers = {kIdNo};
    return LongestStretchWithoutEvents([&] {
      Press(ctl::标签批量提取);
      EXPECT_EQ(ToUtf8(label->caption()), "立即停止..");
      ASSERT_TRUE(test::WaitUntil([&] { return ToUtf8(label->caption()) == "批量提取.."; }));
    });
  });
  EXPECT_EQ(test::Slurp(root / "批量提取结果" / "c.txt").size(), 3u * 3 * SampleLines());
  Report("batch run", longest);
}

}  // namespace
}  // namespace zk
