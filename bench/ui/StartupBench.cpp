// Times a start of the program up to the shown window, and its closing, with a
// settings file that holds every key of the main window and two sample texts in side
// files (1 MB each, or the megabytes given second; a third argument keeps them in that
// folder); also the set-up of a 20 MB text of
// ordinary lines in a box.
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/ProgramText.h"
#include "ui/App.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Toolkit.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Lines(size_t bytes, const char* utf8Line) {
  const std::string line = zk::PT(utf8Line) + "\r\n";
  std::string out;
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  QTemporaryDir temporary;
  // A third argument names the folder to keep the settings in, e.g. to start the program on them.
  const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path();
  const int megabytes = argc > 2 ? std::atoi(argv[2]) : 1;
  const std::string sample = Lines(static_cast<size_t>(megabytes) << 20, "2026-12-12 10:00:01 INFO 用户登录成功 user=zhang@example.com 12ms");
  {
    zk::App app(folder.toStdString());
    QWidget* w = app.mainWindow();
    zk::Control<zk::TextBox>(w, zk::ctl::编辑框提取文本)->setText(sample);
    zk::Control<zk::TextBox>(w, zk::ctl::编辑框替换文本)->setText(sample);
    zk::Control<zk::TextBox>(w, zk::ctl::编辑框提取表达式)->setText(zk::PT("\\d+<#zk#>[\\u4e00-\\u9fa5]+"));
    zk::Control<QTabWidget>(w, zk::ctl::选择夹)->setCurrentIndex(1);
    w->close();
  }
  std::vector<double> starts, closes;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer t;
    t.start();
    auto app = std::make_unique<zk::App>(folder.toStdString());
    QApplication::processEvents();
    starts.push_back(t.nsecsElapsed() / 1e6);
    if (zk::Control<zk::TextBox>(app->mainWindow(), zk::ctl::编辑框替换文本)->text() != sample) {
      std::fprintf(stderr, "the sample text did not come back\n");
      return 1;
    }
    t.start();
    app->mainWindow()->close();
    app.reset();
    closes.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("start-up to the shown window, two %d MB samples restored: median %.0f ms (goal <= %d)\n", megabytes,
              Median(starts), megabytes >= 10 ? 500 : 300);
  std::printf("closing with the same state, the window and its texts freed: median %.0f ms (goal <= %d)\n", Median(closes), megabytes >= 10 ? 200 : 100);

  zk::TextBox box;
  box.resize(600, 300);
  box.show();
  std::vector<double> sets;
  for (const char* line : {"2026-12-12 10:00:01 INFO 用户登录成功 user=zhang@example.com ip=192.168.1.23 耗时 12ms",
                           "订单 12345 已发货"}) {
    const std::string big = Lines(20'000'000, line);
    QElapsedTimer t;
    t.start();
    box.setText(big);
    QApplication::processEvents();
    std::printf("20 MB of lines of %zu bytes into a box: %.0f ms, %s\n", zk::PT(line).size() + 2,
                t.nsecsElapsed() / 1e6, box.isPreview() ? "shown in part" : "editable");
  }
  return 0;
}
