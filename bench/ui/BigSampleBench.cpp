// The window's peak memory on a large pasted sample: the extraction and the
// replacement tab each run once over a log of the given size, and the peak of the
// whole process is set against the sample's size.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ui/WaitForRuns.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/Toolkit.h"

namespace {

// The process's peak resident memory since the last ResetPeak.
long PeakRssMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  if (f) std::fclose(f);
  return kb / 1024;
}

void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Log lines of about 100 bytes, GB18030, one in `every` with a date.
std::string Log(std::size_t bytes, int every) {
  std::string s;
  s.reserve(bytes + 200);
  for (long i = 0; s.size() < bytes; ++i) {
    s += "[INFO] worker-" + std::to_string(i % 97) + " \xB4\xA6\xC0\xED\xCD\xEA\xB3\xC9 request id=" +
         std::to_string(i * 7919 % 1000003) + " elapsed=" + std::to_string(i % 503) + "ms";
    if (i % every == 0) s += " at 2026-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 18);
    s += " padding text to make the line longer\r\n";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const bool replace = argc > 2 && std::strcmp(argv[2], "replace") == 0;
  QTemporaryDir dir;
  zk::App app(dir.path().toStdString());
  QWidget* w = app.mainWindow();
  zk::Control<QWidget>(w, "选择框自动执行")->setProperty("checked", false);
  w->show();
  const std::size_t bytes = megabytes << 20;
  const char* sampleBox = replace ? "编辑框替换文本" : "编辑框提取文本";
  if (replace) zk::Control<QWidget>(w, "选择夹")->setProperty("currentIndex", 1);
  zk::bench::WaitForRuns();
  const long idle = PeakRssMb();
  {
    // About 100,000 matches: one line in ten has a date.
    const std::string sample = Log(bytes, 10);
    zk::Control<zk::TextBox>(w, sampleBox)->setText(sample);
  }
  zk::bench::WaitForRuns();
  // The bench's own copy of the sample is gone: what stays is what a paste leaves.
  ResetPeak();
  const long loaded = PeakRssMb();
  const char* expression = "(\\d{4})-(\\d{2})-(\\d{2})";
  QElapsedTimer clock;
  clock.start();
  if (replace) {
    zk::Control<zk::TextBox>(w, "编辑框匹配表达式")->setText(expression);
    zk::Control<zk::TextBox>(w, "编辑框替换表达式")->setText("$3/$2/$1");
    QTest::mousePress(zk::Control<zk::Label>(w, "标签替换"), Qt::LeftButton);
  } else {
    zk::Control<zk::TextBox>(w, "编辑框提取表达式")->setText(expression);
    QTest::mousePress(zk::Control<zk::Label>(w, "标签提取"), Qt::LeftButton);
  }
  zk::bench::WaitForRuns();
  const double ms = clock.nsecsElapsed() / 1e6;
  const long peak = PeakRssMb();
  const int rows = replace ? 0 : zk::Control<zk::ListView>(w, "提取结果")->list()->rows();
  std::printf("%s, %zu MB sample: %.0f ms, %d rows; peak memory: idle window %ld MB, with the sample %ld MB, "
              "during the run %ld MB = %.2f times the sample\n",
              replace ? "replacement" : "extraction", megabytes, ms, rows, idle, loaded, peak,
              static_cast<double>(peak) / static_cast<double>(megabytes));
  return 0;
}
