// The cost of colouring the matches in the sample box: a 20 MB text of 500,000
// lines with 1,000,000 matches. Prints the run, the share of it spent on the marks,
// and the longest time the window went without processing its events while the
// box is scrolled (page by page and by jumps).
#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/ProgramText.h"
#include "core/RegexEngine.h"
#include "bench/ui/WaitForRuns.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/MatchMarks.h"
#include "ui/Toolkit.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  QTemporaryDir dir;
  zk::App app(dir.path().toStdString());
  QWidget* w = app.mainWindow();
  // repaint() only paints a visible widget, so the window is shown for the scroll steps below to
  // paint the marks.
  w->show();
  zk::Control<QWidget>(w, "选择框自动执行")->setProperty("checked", false);
  std::string sample;
  sample.reserve(20'500'000);
  char line[64];
  for (int i = 0; i < 500'000; ++i) {
    // Each line is 44 bytes, so 500,000 lines make 22,000,000 bytes, which prints as about 21.0
    // MB. Each line holds two six-digit numbers, and (\d\d)(\d+) matches each once, giving
    // 1,000,000 matches.
    std::snprintf(line, sizeof line, "row %06d value %06d text text text tex\r\n", i, 999'999 - i);
    sample += line;
  }
  auto* box = zk::Control<zk::TextBox>(w, "编辑框提取文本");
  box->setText(sample);
  zk::Control<zk::TextBox>(w, "编辑框提取表达式")->setText("(\\d\\d)(\\d+)");
  auto* list = zk::Control<zk::ListView>(w, "提取结果");
  zk::MatchMarks* marks = zk::MatchMarks::Of(box);
  zk::bench::WaitForRuns();
  std::printf("text %.1f MB, %d lines, shown in full: %s\n", sample.size() / 1048576.0, box->document()->blockCount(),
              box->isPreview() ? "no" : "yes");

  std::vector<double> shares;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(zk::Control<zk::Label>(w, "标签提取"), Qt::LeftButton);
    zk::bench::WaitForRuns();
    const double run = clock.nsecsElapsed() / 1e6;
    const double marking = marks->setCost() / 1e6;
    // The share is measured against the run without the marking: a 1100 ms run with 100 ms of
    // marking gives 100 / 1000, printed as 10.00%.
    shares.push_back(marking / (run - marking));
    std::printf("run %d: %.0f ms, rows %d, marking %.1f ms (%.2f%% of the run without it), %d marks on screen\n", r + 1,
                run, list->list()->rows(), marking, 100 * shares.back(), marks->shownMarks());
  }

  // Scrolling: every step is one event; the beat timer sees the gaps between events.
  QElapsedTimer clock;
  qint64 last = 0, longest = 0, steps = 0;
  QTimer beat;
  beat.setInterval(0);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  QScrollBar* bar = box->verticalScrollBar();
  // With the variable set, the marks are cleared, so the same scrolling can be timed unmarked for
  // comparison.
  if (qEnvironmentVariableIsSet("ZK_BENCH_NO_MARKS")) marks->Clear();  // the same scrolling, unmarked
  std::vector<std::pair<double, qint64>> slowest;
  // A fixed seed makes the 300 jumps land on the same positions in every run, so runs compare.
  QRandomGenerator random(7);
  QTimer scroller;
  scroller.setInterval(0);
  QObject::connect(&scroller, &QTimer::timeout, [&] {
    QElapsedTimer one;
    one.start();
    // Steps 1–300 move down one page, clamped at the maximum. After that each step jumps to a
    // random value; bounded excludes its argument, hence the +1 so the maximum can be reached.
    if (++steps <= 300) bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
    else bar->setValue(random.bounded(bar->maximum() + 1));
    // repaint paints at once, so the step's own time includes painting the visible marks.
    box->viewport()->repaint();
    slowest.emplace_back(one.nsecsElapsed() / 1e6, steps);
  });
  beat.start();
  scroller.start();
  clock.start();
  while (steps < 600) QCoreApplication::processEvents();
  const double total = clock.nsecsElapsed() / 1e6;
  scroller.stop();
  beat.stop();
  std::sort(shares.begin(), shares.end());
  // Sorting through reverse iterators orders the pairs from the slowest time down; a tie is broken
  // by step number.
  std::sort(slowest.rbegin(), slowest.rend());
  for (size_t i = 0; i < 3 && i < slowest.size(); ++i)
    std::printf("slow step %lld: %.1f ms\n", slowest[i].second, slowest[i].first);
  std::printf("scrolling: %lld steps (300 pages down, 300 jumps) in %.0f ms, %.2f ms a step; longest gap %.1f ms; "
              "last refresh looked at %d matches\n",
              steps, total, total / steps, longest / 1e6, marks->examinedMatches());
  std::printf("marking, median share of a run: %.2f%%\n", 100 * shares[shares.size() / 2]);

  // The replacement tab marks its first step with one more search, after the result is shown.
  zk::Control<zk::TextBox>(w, "编辑框替换文本")->setText(sample);
  zk::Control<zk::TextBox>(w, "编辑框匹配表达式")->setText("(\\d\\d)(\\d+)");
  zk::Control<zk::TextBox>(w, "编辑框替换表达式")->setText("#$2");
  // Settling the texts just set keeps their work out of the timed replacement run.
  zk::bench::WaitForRuns();
  QElapsedTimer replaceClock;
  replaceClock.start();
  QTest::mousePress(zk::Control<zk::Label>(w, "标签替换"), Qt::LeftButton);
  zk::bench::WaitForRuns();
  const double replaceRun = replaceClock.nsecsElapsed() / 1e6;
  zk::RegexEngine engine;
  engine.Compile("(\\d\\d)(\\d+)");
  replaceClock.restart();
  // The standalone search is timed with the making of the SubjectText from program text included,
  // as one more search over the same text and expression.
  const std::shared_ptr<const zk::SubjectText> subject = zk::SubjectText::FromProgramText(sample);
  const int found = engine.SearchAll(subject);
  const double search = replaceClock.nsecsElapsed() / 1e6;
  std::printf("replacement run with its marks: %.0f ms; of it the marking search (%d matches): %.0f ms\n", replaceRun,
              found, search);
  return 0;
}
