// Times RunReplacement with three expressions over a 10 MB sample, and the
// copy of a million result rows through a template of four references.
// Writes the sample to the path given, so the script can time perl and sed on it.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/ProgramText.h"
#include "bench/ui/WaitForRuns.h"
#include "ui/App.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"
#include "ui/Toolkit.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const char* samplePath = argc > 1 ? argv[1] : "/tmp/zk-replace-sample.txt";
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  QTemporaryDir dir;
  zk::App app(dir.path().toStdString());
  auto* w = static_cast<zk::MainWindow*>(app.mainWindow());
  zk::Control<QCheckBox>(w, "选择框自动执行")->setChecked(false);

  // About 10 MB of lines with dates, trailing blanks and words to replace, LF line ends.
  std::string sample;
  const std::string lines[] = {"order 2024-05-01 shipped by foo   \n", zk::PT("订单 2023-12-31 已发货 foo bar\t\n"),
                               "nothing to see here, just text\n", zk::PT("价格 128 元 foo\n")};
  for (int i = 0; sample.size() < 10'000'000; ++i) sample += lines[i % 4];
  std::ofstream(samplePath, std::ios::binary) << sample;

  zk::Control<zk::TextBox>(w, "编辑框替换文本")->setText(sample);
  zk::Control<zk::TextBox>(w, "编辑框匹配表达式")->setText("(\\d{4})-(\\d{2})-(\\d{2})<#zk#>[ \\t]+$<#zk#>foo");
  zk::Control<zk::TextBox>(w, "编辑框替换表达式")->setText("$3/$2/$1<#zk#><#zk#>bar");
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer t;
    t.start();
    w->RunReplacement();
    zk::bench::WaitForRuns();
    times.push_back(t.nsecsElapsed() / 1e6);
  }
  const std::string result = zk::Control<zk::TextBox>(w, "编辑框替换结果")->text();
  std::ofstream(std::string(samplePath) + ".zk", std::ios::binary) << result;
  std::printf("RunReplacement, 3 expressions over %.1f MB: median %.0f ms\n", sample.size() / 1e6, Median(times));

  // A million rows with two sub-texts.
  std::string rowsSample;
  for (int i = 0; i < 1'000'000; ++i) {
    // Appended piece by piece: a chain of + here gives GCC 12 a false -Wrestrict.
    rowsSample += 'k';
    rowsSample += std::to_string(i % 997);
    rowsSample += '=';
    rowsSample += std::to_string(i);
    rowsSample += ' ';
  }
  zk::Control<zk::TextBox>(w, "编辑框提取文本")->setText(rowsSample);
  zk::Control<zk::TextBox>(w, "编辑框提取表达式")->setText("k(\\d+)=(\\d+)");
  w->RunExtraction();
  zk::bench::WaitForRuns();
  zk::SetTag(zk::Control<QWidget>(w, "标签19"), "##\t#0\t#1\t#2");
  times.clear();
  size_t copied = 0;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer t;
    t.start();
    const std::string out = w->RenderResultRows();
    zk::SetClipboardText(out);
    times.push_back(t.nsecsElapsed() / 1e6);
    copied = out.size();
  }
  std::printf("CopyResultRows, %d rows through \"##\\t#0\\t#1\\t#2\": median %.0f ms (%.1f MB)\n",
              zk::Control<zk::ListView>(w, "提取结果")->list()->rows(), Median(times), copied / 1e6);
  return 0;
}
