// Times the extraction tab from the press on "提取" to the filled, fitted
// table, with its peak memory and the longest time the window went without
// processing its events.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/ProgramText.h"
#include "bench/ui/WaitForRuns.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"
#include "ui/Toolkit.h"

namespace {

// Peak resident set size of the process so far, in MB. On Linux ru_maxrss is in kilobytes, so
// 524,288 KB reads as 512 MB. It is a high-water mark, so a later reading is never below an
// earlier one.
long PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when QApplication is constructed, so the variable must be set before
  // it; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  QTemporaryDir dir;
  zk::App app(dir.path().toStdString());
  QWidget* w = app.mainWindow();
  zk::Control<QWidget>(w, "选择框自动执行")->setProperty("checked", false);
  // 1,000,000 numbers in about 5 MB.
  std::string sample;
  sample.reserve(5'200'000);
  // 1000 + i % 9000 always has four digits (i = 9000 gives 1000), so each number plus its space is
  // 5 bytes: 5,000,000 bytes, within the reservation.
  for (int i = 0; i < 1'000'000; ++i) sample += std::to_string(1000 + i % 9000) + " ";
  zk::Control<zk::TextBox>(w, "编辑框提取文本")->setText(sample);
  zk::Control<zk::TextBox>(w, "编辑框提取表达式")->setText("\\d+");
  auto* list = zk::Control<zk::ListView>(w, "提取结果");
  // Lets the window finish its pending work, so the first timed run starts from an idle window.
  zk::bench::WaitForRuns();
  std::printf("before the first run (window with its 5 MB sample laid out): %ld MB\n", PeakRssMb());

  std::vector<double> times, gaps;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer clock;
    // `last` is the time of the latest beat, `longest` the widest gap between beats, and
    // `longestFrom` where that gap began.
    qint64 last = 0, longest = 0, longestFrom = 0;
    QTimer beat;
    // An interval-0 timer fires each time the event loop gets round to it, so the time between two
    // timeouts is how long the window went without processing events.
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (now - last > longest) {
        longest = now - last;
        longestFrom = last;
      }
      last = now;
    });
    beat.start();
    clock.start();
    QTest::mousePress(zk::Control<zk::Label>(w, "标签提取"), Qt::LeftButton);
    zk::bench::WaitForRuns();
    const qint64 end = clock.nsecsElapsed();
    // The gap from the last beat to the end of the run is not ended by any beat, so it is counted
    // here: a last beat at 900 ms and an end at 1000 ms give 100 ms.
    if (end - last > longest) {
      longest = end - last;
      longestFrom = last;
    }
    beat.stop();
    times.push_back(end / 1e6);
    gaps.push_back(longest / 1e6);
    std::printf("run %d: %.0f ms, rows %d, longest gap %.1f ms (from %.0f ms)\n", r + 1, end / 1e6,
                list->list()->rows(), longest / 1e6, longestFrom / 1e6);
  }
  // With the vectors sorted, index size/2 is the median; for an even count it is the upper middle,
  // e.g. the third of four. gaps.back() is the worst gap.
  std::sort(times.begin(), times.end());
  std::sort(gaps.begin(), gaps.end());
  std::printf("median: %.0f ms; longest gap median %.1f ms, worst %.1f ms; peak memory %ld MB\n",
              times[times.size() / 2], gaps[gaps.size() / 2], gaps.back(), PeakRssMb());
  return 0;
}
